#pragma once
// The "What's next" rows of the import sheets: duplicates to merge, API keys to check with their
// provider, weak, reused or leaked passwords, sites offering one-time codes not set up, items
// outside projects. Each row's button closes the sheet and takes the main window there.
#include "core/logins/VaultHealthProblem.h"
#include "core/records/VaultEntry.h"
#include "platform/SeamSlots.h"

#include <QList>
#include <QString>
#include <functional>

class MainViewHost;
class QWidget;
class Sheet;

namespace NextSteps {

enum class Step { merge, check, fix, twoStep, sort };

struct Row {
    Step step = Step::merge;
    int count = 0;
    QString symbol;
    QString text; // in the interface language
    QString button;
    bool operator==(const Row&) const = default;
};

// The rows for the vault, one per count above 0, in the order of Step. Without `canSort` the
// unsorted count is never a row (no projects sheet to sort them with).
QList<Row> rows(const QList<VaultEntry>& entries, const QList<VaultHealth::Finding>& findings, bool canSort);

// What the rows reach outside this folder: the main view of a window, and whether the projects
// sheet is there. An empty slot: no main view (a button only closes the sheet), no sort row.
struct Seams {
    std::function<MainViewHost*(QWidget* window)> mainView;
    std::function<bool()> canSortProjects;
    RARIV_SLOTS(mainView, canSortProjects)
};
Seams& seams();

// Replaces the content of `stack` (a widget with a vertical layout) with the heading and the rows
// for the open vault.
void fill(QWidget* stack, Sheet* sheet);
void fill(QWidget* stack, Sheet* sheet, const QList<VaultEntry>& entries, const QList<VaultHealth::Finding>& findings);

} // namespace NextSteps
