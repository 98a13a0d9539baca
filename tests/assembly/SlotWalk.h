#pragma once
// Walks a seam struct through its RARIV_SLOTS list: every empty slot by its dotted name, nested
// seam structs included, and whether the listed members cover the whole struct (a member missing
// from the list leaves a hole the size of a slot at least).
#include "platform/SeamSlots.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstddef>
#include <functional>
#include <tuple>
#include <vector>

namespace SlotWalk {

template <class T> struct IsFunction : std::false_type { };
template <class R, class... A> struct IsFunction<std::function<R(A...)>> : std::true_type { };

template <class T>
concept Listed = requires(T& seam)
{
    seam.slotMembers();
    T::slotNames();
};

struct Found {
    QStringList empty; // "Struct.slot" of every empty slot
    QStringList uncovered; // structs whose list leaves a member out
    QStringList visited; // every slot seen, for the test's own checks
};

inline QStringList names(std::string_view listed)
{
    QStringList out;
    for (const QString& name : QString::fromLatin1(listed.data(), qsizetype(listed.size())).split(QLatin1Char(',')))
        out << name.trimmed();
    return out;
}

template <Listed S> void walk(const QString& owner, S& seam, Found& found)
{
    struct Span {
        std::size_t offset;
        std::size_t size;
        std::size_t align;
    };
    std::vector<Span> spans;
    const QStringList fields = names(S::slotNames());
    int index = 0;
    const auto* base = reinterpret_cast<const char*>(&seam);
    auto one = [&](auto& member) {
        using M = std::remove_cvref_t<decltype(member)>;
        const QString name = owner + QLatin1Char('.') + fields.value(index++);
        spans.push_back({std::size_t(reinterpret_cast<const char*>(&member) - base), sizeof(M), alignof(M)});
        if constexpr (IsFunction<M>::value) {
            found.visited << name;
            if (!member)
                found.empty << name;
        } else if constexpr (Listed<M>) {
            walk(name, member, found);
        }
    };
    auto members = seam.slotMembers();
    std::apply([&](auto&... member) { (one(member), ...); }, members);

    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.offset < b.offset; });
    const auto alignUp = [](std::size_t at, std::size_t align) { return (at + align - 1) / align * align; };
    std::size_t end = 0;
    bool covered = true;
    for (const Span& span : spans) {
        covered = covered && span.offset == alignUp(end, span.align);
        end = span.offset + span.size;
    }
    if (!covered || alignUp(end, alignof(S)) != sizeof(S))
        found.uncovered << owner;
}

} // namespace SlotWalk
