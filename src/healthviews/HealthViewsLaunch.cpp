/*
 * Fills the main view's slots with functions that open the health sheets or work out results from
 * the entries they are given. The slots live in the object mainSeams() returns, so install() must
 * run before a command uses one of them.
 */
#include "healthviews/HealthViewsLaunch.h"

#include "app/main/MainSeams.h"
#include "app/session/VaultSession.h"
#include "health/VaultHealth.h"
#include "health/VaultTidy.h"
#include "healthviews/CheckAllSheet.h"
#include "healthviews/CloseAccountsSheet.h"
#include "healthviews/FixRunSheet.h"
#include "healthviews/TidySheet.h"

namespace HealthViewsLaunch {

void install()
{
    MainSeams& seams = mainSeams();
    seams.tidyUp = [](QWidget* over) { TidySheet::openOver(over); };
    seams.checkAll = [](QWidget* over) { CheckAllSheet::openOver(over); };
    seams.fixOneByOne = [](QWidget* over) { FixRunSheet::openOver(over); };
    seams.closeUnused = [](QWidget* over) { CloseAccountsSheet::openOver(over); };
    seams.duplicates = [](const QList<VaultEntry>& entries) { return VaultTidy::duplicates(entries); };
    // Hands on just the kept entry and the merged record as a plain pair, so the caller needs no
    // VaultTidy type for the result.
    seams.merge = [](const QList<VaultEntry>& group) {
        const VaultTidy::Merged merged = VaultTidy::merge(group);
        return std::pair {merged.keep, merged.record};
    };
    seams.score = [](const QList<VaultEntry>& entries, const QList<VaultHealth::Finding>& findings) {
        return VaultHealth::score(entries, findings);
    };
    // The fix run reads the findings the session keeps, so it counts over the session.
    seams.fixable = [](const QList<VaultEntry>&) { return int(FixRunSheet::fixable(VaultSession::shared()).size()); };
}

} // namespace HealthViewsLaunch
