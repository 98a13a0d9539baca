#pragma once
// The desktop's top-level windows as the window manager stacks them, and the programs behind
// them. On X11 these come from the window manager's hints (EWMH); frames are device pixels with the
// origin at the top-left corner of the primary screen, y growing downward.
#include <QHash>
#include <QList>
#include <QRect>
#include <QString>
#include <functional>
#include <QCoroTask>
#include <optional>

struct DesktopWindow {
    quint64 id = 0;
    qint64 pid = 0; // the owner process; 0 when the window does not say
    QRect frame; // with the window manager's decorations
    std::optional<double> alpha; // opacity from 0 to 1; absent when the window sets none
    int layer = 0; // see DesktopWindows::layerOf
    QString windowClass; // the class half of WM_CLASS; empty when unset
    bool operator==(const DesktopWindow&) const = default;
};

class DesktopWindows {
public:
    virtual ~DesktopWindows() = default;

    // The windows on screen, front to back.
    virtual QCoro::Task<QList<DesktopWindow>> windows() = 0;
    // The active window, if any.
    virtual QCoro::Task<std::optional<DesktopWindow>> front() = 0;
    // Brings the process's front-most window forward; false when it has none or the window
    // manager refused.
    virtual QCoro::Task<bool> activate(qint64 pid) = 0;
    // The program a process runs: /proc/<pid>/exe with links resolved; empty when unreadable.
    virtual QCoro::Task<QString> program(qint64 pid) = 0;
    // Calls `changed` on the main thread whenever a window may have appeared, gone, moved or come
    // forward; an empty function stops that. False when these windows cannot tell of their changes.
    virtual bool watchChanges(std::function<void()> changed)
    {
        (void)changed;
        return false;
    }

    // Ordinary windows are layer 0; a window kept above the others (_NET_WM_STATE_ABOVE) or one
    // the window manager does not manage (override-redirect: menus, prompts, lock screens) is 1.
    static int layerOf(bool keptAbove, bool overrideRedirect) { return keptAbove || overrideRedirect ? 1 : 0; }
};

// A stack of windows set by hand, for tests and the demonstration run. The first window is the
// front one.
class MemoryDesktopWindows : public DesktopWindows {
public:
    QList<DesktopWindow> stack;
    QHash<qint64, QString> programs;
    QList<qint64> activated; // every activate() asked, in order

    QCoro::Task<QList<DesktopWindow>> windows() override;
    QCoro::Task<std::optional<DesktopWindow>> front() override;
    QCoro::Task<bool> activate(qint64 pid) override;
    QCoro::Task<QString> program(qint64 pid) override;
    // Only once tellsOfChanges is set; then changed() tells the watcher.
    bool tellsOfChanges = false;
    bool watchChanges(std::function<void()> changed) override;
    void changed() const
    {
        if (m_changed)
            m_changed();
    }

private:
    std::function<void()> m_changed;
};
