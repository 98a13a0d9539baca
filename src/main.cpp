#include "app/account/AccountSignIn.h"
#include "app/launch/AppDelegate.h"
#include "app/launch/AppLinksHost.h"
#include "app/launch/Application.h"
#include "app/session/VaultSession.h"
#include "bridge/BridgeLaunch.h"
#include "dashboard/DashboardView.h"
#include "detail/ItemEditor.h"
#include "import/KeysSheet.h"
#include "sharing/PhoneLinkSheet.h"
#include "trash/TrashLaunch.h"
#include "trash/views/MacTrashView.h"
#include "update/QuenorUpdate.h"
#include "window/MainSeams.h"
#include "window/MainView.h"
#include "window/VaultWindowController.h"
#include "window/WelcomeView.h"

namespace {

MainSeams::SetupCommand seamCommand(SetupGuide::Command command)
{
    using C = SetupGuide::Command;
    using S = MainSeams::SetupCommand;
    switch (command) {
    case C::saveKit: return S::saveKit;
    case C::showPlans: return S::showPlans;
    case C::bringIn: return S::bringIn;
    case C::bringInNotes: return S::bringInNotes;
    case C::scanComputer: return S::scanComputer;
    case C::bringInKeys: return S::bringInKeys;
    case C::allowFilling: break;
    }
    return S::allowFilling;
}

// The Overview's dashboard in the main view's slot; its buttons lead to the main view that owns it.
void plugDashboard(MainSeams& seams)
{
    seams.makeDashboard = [](QWidget* parent) -> QWidget* {
        QPointer<MainView> owner = qobject_cast<MainView*>(parent);
        DashboardView::Actions actions;
        auto choose = [owner](Shelf::Case which) {
            return [owner, which] {
                if (owner)
                    owner->choose(Shelf::fixed(which));
            };
        };
        actions.openHealth = choose(Shelf::Case::health);
        actions.openTrash = choose(Shelf::Case::macTrash);
        actions.reloadOverview = choose(Shelf::Case::overview);
        actions.tidyUp = [owner] {
            if (owner)
                owner->tidyUp();
        };
        actions.startSearch = [owner](const QString& text) {
            if (owner)
                owner->startSearch(text);
        };
        actions.run = [owner](SetupGuide::Command command) {
            if (owner)
                owner->runSetup(seamCommand(command));
        };
        actions.addPhone = [owner] {
            if (owner)
                PhoneLinkSheet::openOver(owner->window());
        };
        return new DashboardView(DashboardView::Vault::live(), std::move(actions), parent);
    };
    seams.reloadDashboard = [](QWidget* dashboard) {
        if (auto* view = qobject_cast<DashboardView*>(dashboard))
            view->reload();
    };
    // The main list's set-up notice reads the same steps.
    seams.setupSteps = [] {
        QList<MainSeams::Step> steps;
        for (const SetupGuide::Step& step : SetupGuide::steps())
            steps.append({step.done, step.title, step.line, step.button, seamCommand(step.command)});
        return steps;
    };
}

} // namespace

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
    plugDashboard(mainSeams());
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
