#pragma once
// What the Computer Trash place lists and how each row reads, as plain functions over the
// session's backups, so the view only draws. Times are seconds since 2001-01-01 UTC.
#include "core/records/VaultEntry.h"

#include <QList>
#include <QString>
#include <optional>

namespace TrashRows {

// The most rows listed at once; the rest are found by searching.
inline constexpr int most = 400;

// The search text in lower case, split at blanks.
QStringList words(const QString& search);
// The backups whose title and original folder hold every word (any case), newest in the Trash
// first; equal times keep the given order.
QList<VaultEntry> kept(const QList<VaultEntry>& backups, const QString& search);
// When a backup went in the Trash: its Trash time, else when it was stored.
double trashedAt(const VaultEntry& entry);
std::optional<QString> originalFolder(const VaultEntry& entry);
bool isFolder(const VaultEntry& entry);
// The stored file's plain size, else the entry's.
qint64 size(const VaultEntry& entry);

// "~/…" for a folder in `home`; the unknown folder's own words for none.
QString folderText(const std::optional<QString>& folder, const QString& home);
QString folderTip(const std::optional<QString>& folder);
// A path kept left to right inside a sentence or row of either direction.
QString isolatedPath(const QString& path);
QString putBackTip(const std::optional<QString>& folder);
// "1 day left", "12 days left"; warning when 7 or fewer.
QString daysText(int days);
bool daysWarn(int days);
// "2.1 MB in 3 backups · counts within your plan, 4 GB free · each kept 90 days, then cleared".
QString usageLine(const VaultUsage& usage, int backups);
// Below the rows when more are kept than listed.
QString moreLine(int kept);
// The search, the count and the ids of the listed rows: equal signatures list the same rows.
QString signature(const QString& search, const QList<VaultEntry>& kept);

} // namespace TrashRows
