#include "trash/TrashLaunch.h"

#include "app/launch/AppDelegate.h"
#include "app/launch/AppLinksHost.h"
#include "trash/control/MacTrash.h"
#include "trash/engine/TrashModel.h"
#include "trash/files/WorkFolder.h"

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
}

} // namespace TrashLaunch
