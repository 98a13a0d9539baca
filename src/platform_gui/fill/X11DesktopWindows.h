#pragma once
// The desktop's windows on X11, from the window manager's hints (EWMH) over a connection of this
// object's own: the client list in stacking order, front first, the active window, each window's
// process, frame, opacity and layer. Without a window manager the input focus and the server's
// own stacking of the root's children stand in.
#include "platform_gui/fill/DesktopWindows.h"

#include <memory>

class X11DesktopWindows : public DesktopWindows {
public:
    // Connects to $DISPLAY; connected() tells whether that worked.
    X11DesktopWindows();
    ~X11DesktopWindows() override;
    bool connected() const;

    QCoro::Task<QList<DesktopWindow>> windows() override;
    QCoro::Task<std::optional<DesktopWindow>> front() override;
    // Asks the window manager to activate the window (the _NET_ACTIVE_WINDOW message) and waits
    // briefly for it to come forward.
    QCoro::Task<bool> activate(qint64 pid) override;
    QCoro::Task<QString> program(qint64 pid) override;
    // From the root window's events on this object's connection.
    bool watchChanges(std::function<void()> changed) override;

    // Keeps one of our own windows (a floating panel) above the others on every desktop.
    static void keepOnEveryDesktop(quint64 windowId);

    struct State;

private:
    std::unique_ptr<State> d;
};
