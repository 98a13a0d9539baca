#pragma once
// Enumerations stored by a raw text value. An enum opts in by specialising RawCases with its
// cases in the order of allCases, each with its raw text:
//
//   template <> struct RawCases<VaultRecord::Place> {
//       static constexpr std::array cases {RawCase {VaultRecord::Place::home, u"home"}, …};
//   };
//
// and then has rawValue(e), fromRaw<E>(text) (exact, case-sensitive match) and allCases<E>().
//
// An enumeration whose raw values are numbers (type sizes) lists RawCase<E, qreal> instead; its
// rawValue gives the number and fromRaw<E>(number) matches it exactly.
#include <QList>
#include <QString>
#include <array>
#include <optional>
#include <type_traits>

template <class E, class R = const char16_t*> struct RawCase {
    E value;
    R raw;
};

template <class E> struct RawCases; // specialised by each enumeration

// The type of an enumeration's raw values.
template <class E> using RawOf = std::remove_cv_t<decltype(RawCases<E>::cases[0].raw)>;
template <class E> inline constexpr bool rawIsText = std::is_same_v<RawOf<E>, const char16_t*>;

template <class E> auto rawValue(E e)
{
    if constexpr (rawIsText<E>) {
        for (const auto& c : RawCases<E>::cases) {
            if (c.value == e)
                return QString::fromUtf16(c.raw);
        }
        return QString();
    } else {
        for (const auto& c : RawCases<E>::cases) {
            if (c.value == e)
                return c.raw;
        }
        return RawOf<E> {};
    }
}

template <class E> std::optional<E> fromRaw(std::conditional_t<rawIsText<E>, QStringView, RawOf<E>> raw)
{
    for (const auto& c : RawCases<E>::cases) {
        if constexpr (rawIsText<E>) {
            if (raw == QStringView(c.raw))
                return c.value;
        } else if (raw == c.raw) {
            return c.value;
        }
    }
    return std::nullopt;
}

template <class E> QList<E> allCases()
{
    QList<E> out;
    out.reserve(qsizetype(RawCases<E>::cases.size()));
    for (const auto& c : RawCases<E>::cases)
        out.append(c.value);
    return out;
}
