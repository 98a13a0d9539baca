#pragma once
// What the detail pane's buttons do to an item: edit, share, stop sharing, move to the Trash, put
// back, open the two-step guide, and restore a stored file into a folder. Each works on the entry
// as it was at the press and reaches the main view only through the pane's weak owner, so a pane
// or main view that went meanwhile is skipped (with its Undo offer). Failures are warned over the
// pane's window. Main thread only.
#include "core/records/VaultEntry.h"
#include "health/TwoStep.h"

#include <QCoroTask>
#include <QPointer>
#include <QUrl>
#include <optional>

class DetailView;
struct DetailSeams;

namespace ItemActions {

void edit(const VaultEntry& entry, DetailView* pane);
void share(const VaultEntry& entry, DetailView* pane);
QCoro::Task<void> stopSharing(VaultEntry entry, QString personId, QPointer<DetailView> pane);
QCoro::Task<void> trash(VaultEntry entry, QPointer<DetailView> pane);
// The Undo offer's words after an item went to the Trash: "<title> is in the Trash for 30 days."
QString trashedMessage(const QString& title);
QCoro::Task<void> putBack(VaultEntry entry, QPointer<DetailView> pane);

// The two-step guide's address for a record: the directory entry's guide, else the host over
// https; none without a website, a host or an entry for the site.
std::optional<QUrl> twoStepGuide(const VaultRecord& record, const TwoStep::Directory& directory);

// "Choose where to put <name>. Nothing there is overwritten."
QString restoreMessage(const VaultRecord& record);
// Asks for a folder (a window-modal chooser) and restores the entry there.
void chooseFolder(const VaultEntry& entry, DetailView* pane);
// Writes the entry's file into the folder under a free name, then shows it in the file manager.
QCoro::Task<void> restore(VaultEntry entry, QString folder, QPointer<DetailView> pane);

// The pane's slots for all of the above.
void plugInto(DetailSeams& seams);

} // namespace ItemActions
