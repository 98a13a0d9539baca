#include "trash/TrashLaunch.h"

#include "app/launch/AppDelegate.h"
#include "app/launch/AppLinksHost.h"
#include "settings/SettingsPages.h"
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

    // The Settings card: the controller's own line and choice, live.
    SettingsPages::Seams& settings = SettingsPages::seams();
    settings.trashLine = [] { return MacTrash::shared().line(); };
    settings.trashChanged = [](bool on) { MacTrash::shared().set(on); };
    settings.trashNow = [] { MacTrash::shared().backUpNow(); };
    settings.trashWatch = [](QObject* owner, std::function<void()> changed) {
        QObject::connect(&MacTrash::shared(), &MacTrash::changed, owner, [changed = std::move(changed)] { changed(); });
    };
    // The main view's Computer Trash place.
    mainSeams().makeTrashBackup = [](QWidget* parent) -> QWidget* { return new MacTrashView(parent); };
    mainSeams().reloadTrashBackup = [](QWidget* view) {
        if (auto* trash = qobject_cast<MacTrashView*>(view))
            trash->reload();
    };
}

} // namespace TrashLaunch
