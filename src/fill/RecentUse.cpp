/*
 * Keeps each account's list of used items as one JSON text in the settings, and answers from it
 * which items were used and when. A write reads the old list, puts the new record in front and
 * stores the whole text again, so the position in the array is the order of use. The functions
 * that take a store, an account and entries do the work; the short ones at the end pass them the
 * application's settings and the session's account. Without an account nothing is written and the
 * answers are empty.
 */
#include "fill/RecentUse.h"

#include "app/launch/AppConfig.h"
#include "app/session/VaultSession.h"

#include <QDateTime>
#include <QHash>
#include <nlohmann/json.hpp>

namespace RecentUse {

namespace {

using Json = nlohmann::ordered_json;

// The stored records; a value that is not an array of objects reads as none at all.
Json stored(const SettingsStore& store, const QString& email)
{
    const QVariant value = store.value(key(email));
    if (value.typeId() != QMetaType::QString)
        return Json::array();
    // The false turns exceptions off: damaged text becomes a discarded value, which is not an
    // array, so it reads as an empty list.
    const Json parsed = Json::parse(value.toString().toStdString(), nullptr, false);
    if (!parsed.is_array())
        return Json::array();
    for (const Json& record : parsed) {
        if (!record.is_object())
            return Json::array();
    }
    return parsed;
}

std::optional<QString> idOf(const Json& record)
{
    const auto it = record.find("id");
    if (it == record.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// The one spelling of an id in the list, upper case without braces. Ids are compared as text, so
// both writing and looking up must go through here.
QString canonical(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

QString key(const QString& email)
{
    return QStringLiteral("recentUse.") + email.toLower();
}

void note(SettingsStore& store, const std::optional<QString>& email, const QUuid& id, double secondsSince1970)
{
    if (!email)
        return;
    const QString text = canonical(id);
    // The new record goes in first and the older ones follow without the same id, so a repeated
    // use moves an item to the front. With 30 records kept, a new id leaves itself and the 29
    // newest of them; an id already among the 30 keeps the count at 30.
    Json records = Json::array();
    records.push_back(Json {{"id", text.toStdString()}, {"at", secondsSince1970}});
    for (const Json& record : stored(store, *email)) {
        if (records.size() >= size_t(most))
            break;
        if (idOf(record) != text)
            records.push_back(record);
    }
    store.setValue(key(*email), QString::fromStdString(records.dump()));
}

QList<VaultEntry> entries(const SettingsStore& store, const std::optional<QString>& email,
    const QList<VaultEntry>& own, const QList<VaultEntry>& incoming, int limit)
{
    // The pointers in byId lead into `own` and `incoming`, so entries are copied only once they
    // are chosen.
    QList<VaultEntry> out;
    if (!email || limit <= 0)
        return out;
    // The kept ids first (at most thirty), then one pass over the vault for them: the vault's ids
    // are compared as they are, never written out as text.
    QList<QUuid> order;
    QHash<QUuid, const VaultEntry*> byId;
    for (const Json& record : stored(store, *email)) {
        const auto id = idOf(record);
        const QUuid uuid = id ? QUuid::fromString(*id) : QUuid();
        if (!uuid.isNull() && canonical(uuid) == *id) {
            order.append(uuid);
            byId.insert(uuid, nullptr);
        }
    }
    if (order.isEmpty())
        return out;
    for (const QList<VaultEntry>* list : {&own, &incoming}) {
        for (const VaultEntry& entry : *list) {
            if (entry.trashed)
                continue;
            const auto it = byId.find(entry.id);
            // The first match stays, and `own` is walked first, so an id in both lists gives the
            // person's own entry.
            if (it != byId.end() && !*it)
                *it = &entry;
        }
    }
    for (const QUuid& id : std::as_const(order)) {
        if (const VaultEntry* entry = byId.value(id)) {
            out.append(*entry);
            if (out.size() >= limit)
                break;
        }
    }
    return out;
}

std::optional<double> lastAt(const SettingsStore& store, const std::optional<QString>& email, const QUuid& id)
{
    if (!email)
        return std::nullopt;
    const QString text = canonical(id);
    for (const Json& record : stored(store, *email)) {
        const auto at = record.find("at");
        // A record with the right id but no numeric time is passed over, and the search goes on to
        // the next one.
        if (idOf(record) == text && at != record.end() && at->is_number())
            return at->get<double>();
    }
    return std::nullopt;
}

QHash<QUuid, double> lastUses(const SettingsStore& store, const std::optional<QString>& email)
{
    QHash<QUuid, double> out;
    if (!email)
        return out;
    for (const Json& record : stored(store, *email)) {
        const auto id = idOf(record);
        const auto at = record.find("at");
        if (!id || at == record.end() || !at->is_number())
            continue;
        // The first record of an id is the one lastAt answers with; only canonical ids match it.
        const QUuid uuid = QUuid::fromString(*id);
        if (!uuid.isNull() && canonical(uuid) == *id && !out.contains(uuid))
            out.insert(uuid, at->get<double>());
    }
    return out;
}

QHash<QUuid, double> lastUses()
{
    return lastUses(AppConfig::defaults(), VaultSession::email());
}

std::optional<double> lastAt(const QUuid& id)
{
    return lastAt(AppConfig::defaults(), VaultSession::email(), id);
}

void note(const QUuid& id)
{
    // Milliseconds become seconds with their fraction: 1500 is stored as 1.5.
    note(AppConfig::defaults(), VaultSession::email(), id, double(QDateTime::currentMSecsSinceEpoch()) / 1000);
}

QList<VaultEntry> entries(int limit)
{
    const VaultSession& session = VaultSession::shared();
    if (!session.isUnlocked())
        return {};
    return entries(AppConfig::defaults(), VaultSession::email(), session.snapshot().entries,
        session.snapshot().incoming, limit);
}

} // namespace RecentUse
