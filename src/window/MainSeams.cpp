#include "window/MainSeams.h"

#include "app/session/VaultSession.h"
#include "dashboard/DashboardView.h"
#include "detail/DetailView.h"
#include "fill/RecentUse.h"
#include "sharing/EmergencySheet.h"
#include "sharing/PhoneLinkSheet.h"
#include "window/MainView.h"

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
        // A field copied from the pane is a use, as a fill is.
        if (!own.noteUse)
            own.noteUse = [](const VaultEntry& entry) { RecentUse::note(entry.id); };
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
    seams.setupSteps = [] {
        QList<MainSeams::Step> steps;
        for (const SetupGuide::Step& step : SetupGuide::steps())
            steps.append({step.done, step.title, step.line, step.button, seamCommand(step.command)});
        return steps;
    };
}

} // namespace

MainSeams& mainSeams()
{
    static MainSeams seams = [] {
        MainSeams made;
        plugDetail(made);
        plugDashboard(made);
        made.recent = [](int limit) { return RecentUse::entries(limit); };
        return made;
    }();
    return seams;
}
