#include "window/WindowLaunch.h"

#include "app/launch/AppDelegate.h"
#include "app/launch/AppLinksHost.h"
#include "app/main/MainSeams.h"
#include "app/session/VaultSession.h"
#include "dashboard/DashboardView.h"
#include "detail/DetailView.h"
#include "fill/RecentUse.h"
#include "fill/engine/FillHelper.h"
#include "settings/SettingsWindow.h"
#include "sharing/EmergencySheet.h"
#include "sharing/PhoneLinkSheet.h"
#include "window/EmergencyKit.h"
#include "window/MainView.h"
#include "window/VaultWindowController.h"

#include <QApplication>
#include <QTimer>

namespace {

// The detail pane answers the main view's pane slots; the main view is its owner. Neighbours the
// main view already reaches (logos, the family) serve the pane too unless the pane's own seams name
// them.
void plugDetail(MainSeams& seams)
{
    seams.makeDetail = [](QWidget* parent) -> QWidget* {
        DetailSeams own = detailSeams();
        const MainSeams& main = mainSeams();
        if (!own.logo)
            own.logo = main.logo;
        if (!own.familyEmails)
            own.familyEmails = main.familyEmails;
        // The pane reads the session its main view reads.
        auto* view = qobject_cast<MainView*>(parent);
        return new DetailView(view ? view->session() : VaultSession::shared(), std::move(own), parent, parent);
    };
    seams.showDetail = [](QWidget* pane, const std::optional<Row>& row) {
        if (auto* detail = qobject_cast<DetailView*>(pane))
            detail->show(row);
    };
}

MainSeams::SetupCommand seamCommand(SetupGuide::Command command)
{
    using C = SetupGuide::Command;
    using S = MainSeams::SetupCommand;
    switch (command) {
    case C::saveKit:
        return S::saveKit;
    case C::showPlans:
        return S::showPlans;
    case C::bringIn:
        return S::bringIn;
    case C::bringInNotes:
        return S::bringInNotes;
    case C::scanComputer:
        return S::scanComputer;
    case C::bringInKeys:
        return S::bringInKeys;
    case C::allowFilling:
        break;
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
        actions.openEmergency = [owner] {
            if (owner)
                EmergencySheet::openOver(owner->window());
        };
        // The page reads the session its main view reads.
        return new DashboardView(owner ? DashboardView::Vault::of(owner->session()) : DashboardView::Vault::live(),
            std::move(actions), parent);
    };
    seams.reloadDashboard = [](QWidget* dashboard) {
        if (auto* view = qobject_cast<DashboardView*>(dashboard))
            view->reload();
    };
    // The main list's set-up notice reads the same steps.
    seams.setupSteps = [](VaultSession& session) {
        QList<MainSeams::Step> steps;
        for (const SetupGuide::Step& step : SetupGuide::steps(SetupGuide::State::of(session)))
            steps.append({step.done, step.title, step.line, step.button, seamCommand(step.command)});
        return steps;
    };
}

} // namespace

namespace {

// The main view of the running delegate's window, while the vault's view is shown.
MainView* shownMain()
{
    AppDelegate* delegate = AppDelegate::shared();
    auto* controller = delegate ? dynamic_cast<VaultWindowController*>(delegate->controller()) : nullptr;
    return controller ? controller->main() : nullptr;
}

// The menu's and links' ways into the main view: each does nothing while the door is shown.
void plugShell()
{
    const auto withMain = [](auto act) {
        return [act] {
            if (MainView* view = shownMain())
                act(view);
        };
    };
    AppShell::Features& features = AppShell::features();
    features.hasMainView = [] { return shownMain() != nullptr; };
    features.focusSearch = withMain([](MainView* view) { view->focusSearch(); });
    features.focusSearchField = withMain([](MainView* view) { view->focusSearchField(); });
    features.showNew = withMain([](MainView* view) {
        if (view->session().isUnlocked())
            view->showNew();
    });
    features.reloadMain = withMain([](MainView* view) { view->refresh(); });
    // A set-up state answered late (the accessibility bus, a quick unlock) shows once it is in:
    // the main view builds its notice and its overview again, after the build that asked.
    SetupGuide::onLateAnswer() = [] {
        QTimer::singleShot(0, qApp, [] {
            if (MainView* view = shownMain())
                view->reload(false);
        });
    };
}

} // namespace

namespace WindowLaunch {

void install()
{
    plugShell();
    plugDetail(mainSeams());
    plugDashboard(mainSeams());
    // An unlock in place from the fill card opens the vault in the main window too.
    FillHelper::adoptUnlocked() = [](bool loaded) {
        if (auto* window = dynamic_cast<VaultWindowController*>(
                AppDelegate::shared() ? AppDelegate::shared()->controller() : nullptr))
            window->adoptUnlocked(loaded);
    };
    SettingsWindow::seams().saveKit
        = [](const QString& email, const SecretKey& key, QWidget* over) { EmergencyKit::save(email, key, over); };
    AppDelegate::setMainWindowFactory([] { return std::make_unique<VaultWindowController>(VaultSession::shared()); });
}

} // namespace WindowLaunch
