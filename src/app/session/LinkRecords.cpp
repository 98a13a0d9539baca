/*
 * Keeps a map from link id to item id in the settings store and finds the entry a link belongs to.
 * The map is read afresh for each call and written back whole. Lookups compare ids with the
 * entries given, so a pair whose item is gone or trashed stays stored but finds nothing.
 */
#include "app/session/LinkRecords.h"

#include "app/launch/AppConfig.h"
#include "app/session/VaultSession.h"
#include "platform/SharedSettings.h"

#include <QVariantMap>

namespace {

const QString key = QStringLiteral("linkRecords");

// The stored dictionary when it is one of texts; anything else starts over.
QVariantMap stored()
{
    const QVariant value = AppConfig::defaults().value(key);
    if (value.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariantMap map = value.toMap();
    for (auto it = map.begin(); it != map.end(); ++it)
        if (it.value().typeId() != QMetaType::QString)
            return {};
    return map;
}

} // namespace

namespace LinkRecords {

void remember(const QString& linkId, const QUuid& item)
{
    // A link id already in the map gets the new item; the other pairs are kept.
    QVariantMap map = stored();
    map.insert(linkId, item.toString(QUuid::WithoutBraces).toUpper());
    AppConfig::defaults().setValue(key, map);
}

std::optional<VaultEntry> entry(const QString& linkId, const QList<VaultEntry>& entries)
{
    // An unknown link gives an empty text, which parses to the null id just as a malformed one
    // does.
    const QUuid item = QUuid::fromString(stored().value(linkId).toString());
    if (item.isNull())
        return std::nullopt;
    for (const VaultEntry& e : entries)
        if (e.id == item && !e.trashed)
            return e;
    return std::nullopt;
}

std::optional<VaultEntry> entry(const QString& linkId)
{
    return entry(linkId, VaultSession::shared().snapshot().entries);
}

} // namespace LinkRecords
