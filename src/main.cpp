#include "app/account/AccountSignIn.h"
#include "app/launch/AppDelegate.h"
#include "app/launch/AppLinksHost.h"
#include "app/launch/Application.h"
#include "app/session/VaultSession.h"
#include "bridge/BridgeLaunch.h"
#include "detail/ItemEditor.h"
#include "import/KeysSheet.h"
#include "sharing/PhoneLinkSheet.h"
#include "trash/TrashLaunch.h"
#include "trash/views/MacTrashView.h"
#include "update/QuenorUpdate.h"
#include "window/MainSeams.h"
#include "window/VaultWindowController.h"
#include "window/WelcomeView.h"

int main(int argc, char** argv)
{
    WelcomeView::makerEmail() = [] { return AccountSignIn::shared().email(); };
    AppShell::installShell();
    TrashLaunch::install();
    mainSeams().makeTrashBackup = [](QWidget* parent) -> QWidget* { return new MacTrashView(parent); };
    mainSeams().reloadTrashBackup = [](QWidget* view) {
        if (auto* trash = qobject_cast<MacTrashView*>(view))
            trash->reload();
    };
    BridgeLaunch::install();
    QuenorUpdate::plugIn();
    PhoneLinkSheet::install();
    KeysSheet::install();
    mainSeams().bringInKeys = [](QWidget* over) { KeysSheet::openOver(over); };
    mainSeams().provider = [](const VaultRecord& record) { return record.provider(); };
    mainSeams().editRecord = [](const VaultRecord& record, QWidget* over, MainSeams::Saved done) {
        EditorSheet::present(record, std::nullopt, over, std::move(done));
    };
    AppDelegate::setMainWindowFactory([] { return std::make_unique<VaultWindowController>(VaultSession::shared()); });
    return Application::run(argc, argv);
}
