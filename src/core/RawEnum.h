#pragma once
// Enumerations stored by a raw text value. An enum opts in by specialising RawCases with its
// cases in the order of allCases, each with its raw text:
//
//   template <> struct RawCases<VaultRecord::Place> {
//       static constexpr std::array cases {RawCase {VaultRecord::Place::home, u"home"}, …};
//   };
//
// and then has rawValue(e), fromRaw<E>(text) (exact, case-sensitive match) and allCases<E>().
#include <QList>
#include <QString>
#include <array>
#include <optional>

template <class E> struct RawCase {
    E value;
    const char16_t* raw;
};

template <class E> struct RawCases; // specialised by each enumeration

template <class E> QString rawValue(E e)
{
    for (const auto& c : RawCases<E>::cases) {
        if (c.value == e)
            return QString::fromUtf16(c.raw);
    }
    return {};
}

template <class E> std::optional<E> fromRaw(QStringView text)
{
    for (const auto& c : RawCases<E>::cases) {
        if (text == QStringView(c.raw))
            return c.value;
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
