#include "window/MainSeams.h"

#include "app/session/VaultSession.h"
#include "detail/DetailView.h"
#include "fill/RecentUse.h"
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

} // namespace

MainSeams& mainSeams()
{
    static MainSeams seams = [] {
        MainSeams made;
        plugDetail(made);
        made.recent = [](int limit) { return RecentUse::entries(limit); };
        return made;
    }();
    return seams;
}
