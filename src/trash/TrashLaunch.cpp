#include "trash/TrashLaunch.h"

#include "app/launch/AppDelegate.h"
#include "app/launch/AppLinksHost.h"
#include "app/main/MainSeams.h"
#include "trash/control/MacTrash.h"
#include "trash/engine/TrashModel.h"
#include "trash/files/WorkFolder.h"
#include "trash/views/MacTrashView.h"

#include <QPointer>
#include <QWidget>

namespace TrashLaunch {

void install()
{
    auto& step = AppDelegate::launchSteps().startMacTrash;
    step = [earlier = step] {
        WorkFolder::clearStale(TrashModel::Config::defaultWork());
        MacTrash::shared().startAtLaunch();
        if (earlier)
            earlier();
    };
    AppShell::features().vaultLoaded
        = [](QWidget* window) { MacTrash::shared().vaultOpened(QPointer<QWidget>(window)); };
    // The main view's Computer Trash place.
    mainSeams().makeTrashBackup = [](QWidget* parent) -> QWidget* { return new MacTrashView(parent); };
    mainSeams().reloadTrashBackup = [](QWidget* view) {
        if (auto* trash = qobject_cast<MacTrashView*>(view))
            trash->reload();
    };
}

} // namespace TrashLaunch
