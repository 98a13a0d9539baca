#pragma once
// The detail pane's "read the setup QR code off the screen": finds the setup links on the screen
// (our own windows left out), stores the one that suits the login as its "One-time code", copies
// the first code so the person can finish the setup on the site, and says so.
#include "core/records/VaultEntry.h"
#include "core/records/VaultRecord.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <optional>

class DetailView;
class QWidget;

namespace ScreenScan {

// The first dot-separated part of the registrable domain of the record's "Website" host, lower-cased.
QString siteHint(const VaultRecord& record);
// The link to store: the first time-based setup that mentions the hint, else the first accepted one.
std::optional<QString> choose(const QStringList& links, const QString& hint);
// The record with the link as its first "One-time code" field (secret), added last when it has none.
VaultRecord withSetup(VaultRecord record, const QString& link);

QCoro::Task<void> run(VaultEntry entry, QPointer<DetailView> pane);

} // namespace ScreenScan
