/*
 * Keeps a desktop's windows in a plain list whose first entry is the front one, so activating a
 * process is a reorder of that list.
 */
#include "platform_gui/fill/DesktopWindows.h"

QCoro::Task<QList<DesktopWindow>> MemoryDesktopWindows::windows()
{
    // A copy: QCoro moves from a member named in co_return.
    co_return QList<DesktopWindow>(stack);
}

QCoro::Task<std::optional<DesktopWindow>> MemoryDesktopWindows::front()
{
    if (stack.isEmpty())
        co_return std::nullopt;
    co_return DesktopWindow(stack.first());
}

QCoro::Task<bool> MemoryDesktopWindows::activate(qint64 pid)
{
    // Recorded before the search, so a pid without a window is listed too.
    activated.append(pid);
    for (qsizetype i = 0; i < stack.size(); ++i) {
        if (stack.at(i).pid == pid) {
            // Only the first match moves: activating 7 in 5, 7, 7 gives 7, 5, 7.
            stack.move(i, 0);
            co_return true;
        }
    }
    co_return false;
}

bool MemoryDesktopWindows::watchChanges(std::function<void()> changed)
{
    m_changed = tellsOfChanges ? std::move(changed) : std::function<void()>();
    return tellsOfChanges;
}

QCoro::Task<QString> MemoryDesktopWindows::program(qint64 pid)
{
    co_return programs.value(pid);
}
