#pragma once
// Bringing a window of ours in front of the person while another program has the desktop: Qt's
// own raise and activation, and on X11 a request to the window manager to activate it
// (_NET_ACTIVE_WINDOW, sent as a pager acting for the person is, with the X server's current
// time), which window managers that keep programs from taking the focus still grant. Whether it
// worked is read back from the window manager's active window, never assumed.
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

namespace WindowForward {

// Asks, then watches for up to `waitMs` whether `window` became the active window; false when it
// did not (the window manager refused, or the window went).
QCoro::Task<bool> bring(QPointer<QWidget> window, int waitMs = 1500);

} // namespace WindowForward
