/*
 * Connects the Trash backup to the launch, the shell, the Settings card and the main view by
 * filling their function slots. The slots that need the shared TrashBackupControl look it up when
 * they are called, not when they are installed.
 */
#include "trash/TrashLaunch.h"

#include "app/launch/AppDelegate.h"
#include "app/launch/AppLinksHost.h"
#include "settings/SettingsPages.h"
#include "app/main/MainSeams.h"
#include "trash/control/TrashBackupControl.h"
#include "trash/engine/TrashModel.h"
#include "trash/files/WorkFolder.h"
#include "trash/views/TrashPlaceView.h"

#include <QPointer>
#include <QWidget>

namespace TrashLaunch {

void install()
{
    auto& step = AppDelegate::launchSteps().startTrashBackup;
    // Keeps what the slot held and runs it after this step. Stale working copies are cleared
    // before the controller starts, so the clearing cannot meet a run that the controller began.
    step = [earlier = step] {
        WorkFolder::clearStale(TrashModel::Config::defaultWork());
        TrashBackupControl::shared().startAtLaunch();
        if (earlier)
            earlier();
    };
    AppShell::features().vaultLoaded
        = [](QWidget* window) { TrashBackupControl::shared().vaultOpened(QPointer<QWidget>(window)); };

    // The Settings card: the controller's own line and choice, live.
    SettingsPages::Seams& settings = SettingsPages::seams();
    settings.trashLine = [] { return TrashBackupControl::shared().line(); };
    settings.trashChanged = [](bool on) { TrashBackupControl::shared().set(on); };
    settings.trashNow = [] { TrashBackupControl::shared().backUpNow(); };
    settings.trashWatch = [](QObject* owner, std::function<void()> changed) {
        // `owner` is the connection's context: the connection ends with it, so `changed` is not
        // called after the owner is gone.
        QObject::connect(&TrashBackupControl::shared(), &TrashBackupControl::changed, owner, [changed = std::move(changed)] { changed(); });
    };
    // The main view's Computer Trash place.
    mainSeams().makeTrashBackup = [](QWidget* parent) -> QWidget* { return new TrashPlaceView(parent); };
    mainSeams().reloadTrashBackup = [](QWidget* view) {
        if (auto* trash = qobject_cast<TrashPlaceView*>(view))
            trash->reload();
    };
}

} // namespace TrashLaunch
