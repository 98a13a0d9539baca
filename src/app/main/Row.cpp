#include "app/main/Row.h"

Row Row::ofEntry(const VaultEntry& entry, std::shared_ptr<const void> owner)
{
    Row row;
    row.m_entry = &entry;
    row.m_hold = std::move(owner);
    return row;
}

Row Row::ofEntry(VaultEntry entry)
{
    auto own = std::make_shared<const VaultEntry>(std::move(entry));
    return ofEntry(*own, own);
}

Row Row::ofOnce(SessionTypes::OnceShare share)
{
    Row row;
    row.which = Case::once;
    row.once = std::move(share);
    return row;
}

Row Row::ofRequest(SessionTypes::Request request, bool mine)
{
    Row row;
    row.which = Case::request;
    row.request = std::move(request);
    row.mine = mine;
    return row;
}

Row Row::ofLink(SessionTypes::SentLink link)
{
    Row row;
    row.which = Case::link;
    row.link = std::move(link);
    return row;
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
        return QStringLiteral("once:") + once.id;
    case Case::request:
        return QStringLiteral("ask:") + request.id;
    case Case::link:
        return QStringLiteral("link:") + link.id;
    }
    return {};
}
