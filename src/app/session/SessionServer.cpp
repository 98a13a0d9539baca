/*
 * Answers the session's questions through the account, space or items passed to each call, and
 * keeps no state of its own. Several loads simply await the account's method of the same name. The
 * change check and Travel Mode call the API directly and hand the JSON to static readers, which
 * take a missing or mistyped field as absent instead of throwing. Device work goes to
 * VaultDevices, with its types converted to and from the session's, and the leak lookup goes to
 * VaultHealth.
 */
#include "app/session/SessionServer.h"
#include "core/account/VaultDevices.h"
#include "health/VaultLeaks.h"

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;
using namespace SessionTypes;

QCoro::Task<VaultSpace> LiveSessionServer::vaultSpace(Account account)
{
    co_return co_await account->space(QString::fromLatin1("vault"));
}

SessionTypes::Changes LiveSessionServer::readChanges(const Json& answer)
{
    Changes changes;
    // On an answer that is not an object find() gives end(), so it reads as no changes and no
    // cursor.
    const auto items = answer.find("items");
    if (items != answer.end() && items->is_array())
        changes.count = int(items->size());
    // Without a text here `now` stays nullopt, which a caller can tell apart from an empty cursor.
    const auto now = answer.find("now");
    if (now != answer.end() && now->is_string())
        changes.now = QString::fromStdString(now->get<std::string>());
    return changes;
}

bool LiveSessionServer::readTravelMode(const Json& answer)
{
    const auto account = answer.find("account");
    if (account == answer.end() || !account->is_object())
        return false;
    const auto travel = account->find("travel");
    // The type is checked before get<bool>(), which throws on other types; a 1 or the text "true"
    // therefore reads as off.
    return travel != account->end() && travel->is_boolean() && travel->get<bool>();
}

QCoro::Task<SessionTypes::Changes> LiveSessionServer::changes(Account account, std::optional<QString> since)
{
    // The server answers "items" with what changed after the cursor and its own cursor for next
    // time; without a cursor the body stays empty.
    Json body = Json::object();
    if (since)
        body["since"] = since->toStdString();
    const Json answer = co_await account->api().call(QString::fromLatin1("items"), body);
    co_return readChanges(answer);
}

QCoro::Task<QList<VaultEntry>> LiveSessionServer::everything(Account account)
{
    co_return co_await account->everything();
}

QCoro::Task<SessionTypes::Shares> LiveSessionServer::shares(Account account)
{
    VaultAccount::Shares found = co_await account->shares();
    Shares out;
    out.incoming = std::move(found.incoming);
    for (const ::OnceShare& once : found.once)
        out.once.append({once.id, once.from, once.shared, once.opened});
    // The braces fill Outgoing by position, so this order has to follow the order in which
    // SessionTypes declares its fields: item, person, once, opened.
    for (const VaultAccount::Outgoing& share : found.outgoing)
        out.outgoing.append({share.item, share.person, share.once, share.opened});
    co_return out;
}

QCoro::Task<VaultUsage> LiveSessionServer::usage(Account account)
{
    co_return co_await account->usage();
}

QCoro::Task<QList<SessionTypes::ConnectedApp>> LiveSessionServer::connectedApps(Account account)
{
    co_return co_await account->connectedApps();
}

QCoro::Task<SessionTypes::Requests> LiveSessionServer::requests(Account account)
{
    co_return co_await account->requests();
}

QCoro::Task<QList<SentLink>> LiveSessionServer::sentLinks(Account account)
{
    co_return co_await account->sentLinks();
}

QCoro::Task<SessionTypes::Trusts> LiveSessionServer::trusts(Account account)
{
    co_return co_await account->trusts();
}

QCoro::Task<bool> LiveSessionServer::travelMode(Account account)
{
    const Json answer = co_await account->api().call(QString::fromLatin1("me"), Json::object());
    co_return readTravelMode(answer);
}

// Devices are the vault space's device records (VaultDevices); the session's types mirror the
// core's case for case.
QList<SessionTypes::DeviceEntry> LiveSessionServer::devices(const QList<VaultEntry>& vaultItems) const
{
    QList<DeviceEntry> out;
    // The kind crosses over as its number (mac 0, iphone 1, ipad 2), so both enums have to keep
    // the same order; a case inserted in just one of them would shift those after it without an
    // error. The list's order is kept.
    for (const auto& [device, entry] : VaultDevices::list(vaultItems))
        out.append({Device {device.id, device.name, device.model, Device::Kind(int(device.kind)), device.added,
                        device.seen, device.removed},
            entry});
    return out;
}

QCoro::Task<SessionTypes::CheckIn> LiveSessionServer::checkIn(
    Device me, QList<VaultEntry> vaultItems, VaultSpace space, double now)
{
    // Casts the kind back by number, under the same rule as in devices(). The items and the space
    // are this coroutine's own copies, so they can be moved on.
    const VaultDevices::CheckIn result = co_await VaultDevices::checkIn(
        me.id, me.name, me.model, VaultDevices::Kind(int(me.kind)), std::move(vaultItems), std::move(space), now);
    // Every result other than `removed` becomes `fine`, including a case the core might gain
    // later.
    co_return result == VaultDevices::CheckIn::removed ? CheckIn::removed : CheckIn::fine;
}

QCoro::Task<void> LiveSessionServer::removeDevice(VaultEntry entry, VaultSpace space, double now)
{
    co_await VaultDevices::remove(std::move(entry), std::move(space), now);
}

QCoro::Task<void> LiveSessionServer::forgetRemoved(QString id, QList<VaultEntry> all, VaultSpace space)
{
    co_await VaultDevices::forgetRemoved(std::move(id), std::move(all), std::move(space));
}

QCoro::Task<QSet<QString>> LiveSessionServer::leaks(QSet<QString> passwords)
{
    // The parentheses make the await finish first; without them `.leaked` would be looked up on
    // the task instead of its result.
    co_return (co_await VaultHealth::leaks(std::move(passwords))).leaked;
}
