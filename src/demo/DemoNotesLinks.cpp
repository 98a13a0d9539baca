/*
 * A tour stretch without steps; its lone co_return still yields an awaitable task.
 */
#include "demo/DemoRun.h"

namespace VaultDemo {

QCoro::Task<void> notesAndLinks(Run&)
{
    co_return;
}

} // namespace VaultDemo
