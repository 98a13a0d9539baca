#pragma once
// Which item each one-time link was made from, so that the sent-link panel can name the item and
// offer a new link for it. Kept in the settings store under "linkRecords": link id → item id (the
// upper-case UUID text). Only links made through the link sheet are recorded; nothing is removed.
#include "core/records/VaultEntry.h"

#include <QString>
#include <QUuid>
#include <optional>

namespace LinkRecords {

void remember(const QString& linkId, const QUuid& item);
// The item a link was made from while it is in the open vault and not in the Trash.
std::optional<VaultEntry> entry(const QString& linkId);
// The same over a given list of entries (the session's, in entry()).
std::optional<VaultEntry> entry(const QString& linkId, const QList<VaultEntry>& entries);

} // namespace LinkRecords
