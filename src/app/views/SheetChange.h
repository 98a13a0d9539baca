#pragma once
// The step every sheet that changes the vault ends with: make the change, then reload the vault so
// that every view shows it. Main thread only.
#include <QCoroTask>
#include <functional>

class Sheet;
class VaultSession;

namespace SheetChange {

// Runs `work`, then reloads `session`; the work runs to its end even when the sheet is closed
// meanwhile. On a failure, and only while the sheet is open, `before` runs, the sheet shows the
// failure, and `after` runs (either may be empty). True when the work and the reload went through.
QCoro::Task<bool> run(Sheet* sheet, VaultSession& session, std::function<QCoro::Task<void>()> work,
    std::function<void()> before = {}, std::function<void()> after = {});

} // namespace SheetChange
