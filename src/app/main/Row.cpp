/*
 * Builds the four cases of list row and tells them apart by identity. An entry row points at a
 * VaultEntry that m_hold keeps alive, with its traits copied beside the pointer; the other cases
 * move their value to the heap and reach it through m_payload. The case decides which pointer is
 * read.
 */
#include "app/main/Row.h"

Row::Traits Row::Traits::of(const VaultEntry& entry)
{
    Traits traits;
    traits.kind = quint8(entry.record.kind);
    traits.look = entry.record.look.has_value();
    // A look that leaves upright unset counts as not upright, as does a record without a look.
    traits.upright = entry.record.look && entry.record.look->upright.value_or(false);
    traits.trashed = entry.trashed.has_value();
    return traits;
}

Row Row::ofEntry(const VaultEntry& entry, std::shared_ptr<const void> owner)
{
    return ofEntry(entry, std::move(owner), Traits::of(entry));
}

Row Row::ofEntry(const VaultEntry& entry, std::shared_ptr<const void> owner, Traits traits)
{
    Row row;
    row.m_traits = traits;
    row.m_entry = &entry;
    row.m_hold = std::move(owner);
    return row;
}

Row Row::ofEntry(VaultEntry entry)
{
    // On the heap the entry keeps its address while rows are copied or moved, so m_entry stays
    // valid.
    auto own = std::make_shared<const VaultEntry>(std::move(entry));
    return ofEntry(*own, own);
}

namespace {
// Sets payload to the value's new address and returns its owner, which still destroys it as a T.
template <class T> std::shared_ptr<const void> held(T value, const void*& payload)
{
    auto own = std::make_shared<const T>(std::move(value));
    payload = own.get();
    return own;
}
} // namespace

Row Row::ofOnce(OnceShare share)
{
    Row row;
    row.which = Case::once;
    row.m_hold = held(std::move(share), row.m_payload);
    return row;
}

Row Row::ofRequest(VaultRequest request, bool mine)
{
    Row row;
    row.which = Case::request;
    row.m_hold = held(std::move(request), row.m_payload);
    row.mine = mine;
    return row;
}

Row Row::ofLink(SentLink link)
{
    Row row;
    row.which = Case::link;
    row.m_hold = held(std::move(link), row.m_payload);
    return row;
}

bool Row::sameKey(const Row& other) const
{
    // Must come first: the accessors below cast m_payload by case, so mixed cases would read the
    // wrong type.
    if (which != other.which)
        return false;
    switch (which) {
    case Case::entry:
        // Rows of one snapshot share their entries: the same entry needs no reading of either.
        return m_entry && other.m_entry && (m_entry == other.m_entry || m_entry->id == other.m_entry->id);
    case Case::once:
        return once().id == other.once().id;
    case Case::request:
        return request().id == other.request().id;
    case Case::link:
        return link().id == other.link().id;
    }
    return false;
}

QString Row::key(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString Row::key() const
{
    switch (which) {
    case Case::entry:
        return m_entry ? key(m_entry->id) : QString();
    case Case::once:
        // The prefixes keep equal server ids apart: id 7 gives once:7, ask:7 or link:7.
        return QStringLiteral("once:") + once().id;
    case Case::request:
        return QStringLiteral("ask:") + request().id;
    case Case::link:
        return QStringLiteral("link:") + link().id;
    }
    return {};
}
