#pragma once
// The items the person used last, one list per account, newest first, so that lists can show
// recently used items first. A use is a fill of a login, a card filled through the browser's
// bridge, or a field copied in the detail pane. The list lives in the application's settings under
// "recentUse.<lower-case e-mail>" as a JSON array text of {"id": <upper-case UUID>, "at": <seconds
// since 1970>}, and survives locking and restarts; it is only ever cut to its 30 newest records.
// Main thread only.
#include "core/records/VaultEntry.h"
#include "platform/SharedSettings.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace RecentUse {

inline constexpr int most = 30;

QString key(const QString& email);

// The last opened account's list in the application's settings, at the current time.
void note(const QUuid& id);
// The open vault's entries in the list's order: own before shared, none in the Trash; empty while
// locked.
QList<VaultEntry> entries(int limit);
// When the last opened account last used the item, in seconds since 1970; none when it is not
// among the kept records.
std::optional<double> lastAt(const QUuid& id);
// Every kept record's time at once, in seconds since 1970.
QHash<QUuid, double> lastUses();

// The same over a given store, account, time and entries.
void note(SettingsStore& store, const std::optional<QString>& email, const QUuid& id, double secondsSince1970);
QList<VaultEntry> entries(const SettingsStore& store, const std::optional<QString>& email,
    const QList<VaultEntry>& own, const QList<VaultEntry>& incoming, int limit);
std::optional<double> lastAt(const SettingsStore& store, const std::optional<QString>& email, const QUuid& id);
QHash<QUuid, double> lastUses(const SettingsStore& store, const std::optional<QString>& email);

} // namespace RecentUse
