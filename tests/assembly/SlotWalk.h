#pragma once
// Walks the seam structs the application holds, as their RARIV_SLOTS lists describe them: every
// empty slot and null service by its dotted name, nested seam structs included, whether the listed
// members cover the whole struct (a member missing from the list leaves a hole the size of a slot
// at least), and which structs were seen at all.
#include "platform/SeamSlots.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstddef>
#include <vector>

namespace SlotWalk {

struct Found {
    QStringList empty; // "Struct.slot" of every empty slot or null service
    QStringList where; // beside each empty one: the expression that reaches its instance
    QStringList uncovered; // structs whose list leaves a member out
    QStringList visited; // every slot seen, for the test's own checks
    QSet<QString> owners; // every struct walked, nested ones included
};

inline QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

inline void walk(const QString& name, const QString& where, const SeamSlots::Shape& shape, Found& found)
{
    found.owners.insert(text(shape.owner));
    std::vector<const SeamSlots::Member*> spans;
    for (const SeamSlots::Member& member : shape.members) {
        spans.push_back(&member);
        const QString dotted = name == text(member.name) ? name : name + QLatin1Char('.') + text(member.name);
        switch (member.kind) {
        case SeamSlots::Member::Kind::slot:
        case SeamSlots::Member::Kind::service:
            found.visited << dotted;
            if (!member.filled) {
                found.empty << dotted;
                found.where << where;
            }
            break;
        case SeamSlots::Member::Kind::nested:
            for (const SeamSlots::Shape& nested : member.nested)
                walk(dotted, where, nested, found);
            break;
        case SeamSlots::Member::Kind::plain:
            break;
        }
    }
    std::sort(spans.begin(), spans.end(), [](auto* a, auto* b) { return a->offset < b->offset; });
    const auto alignUp = [](std::size_t at, std::size_t align) { return (at + align - 1) / align * align; };
    std::size_t end = 0;
    bool covered = true;
    for (const SeamSlots::Member* span : spans) {
        covered = covered && span->offset == alignUp(end, span->align);
        end = span->offset + span->size;
    }
    if (!covered || alignUp(end, shape.align) != shape.size)
        found.uncovered << text(shape.owner);
}

inline void walk(const QString& where, const SeamSlots::Shape& shape, Found& found)
{
    walk(text(shape.owner), where, shape, found);
}

// Every instance the running application names, as it holds them once each shared owner is made:
// a first pass makes the owners that are made on first use (one fills another's slot as it is
// made, as the agent's inbox does), the second walks them.
inline Found walkInstalled()
{
    for (const SeamSlots::Installed& installed : SeamSlots::installed())
        installed.shape();
    Found found;
    for (const SeamSlots::Installed& installed : SeamSlots::installed())
        walk(text(installed.where), installed.shape(), found);
    return found;
}

} // namespace SlotWalk
