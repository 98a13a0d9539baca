/*
 * Each call asks the X server afresh for the idle time, and any step that fails yields no value
 * rather than zero.
 */
#include "platform_gui/locking/X11IdleClock.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

std::optional<double> X11IdleClock::secondsSinceLastInput() const
{
    // Null without an application or on another platform plugin, such as Wayland.
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return std::nullopt;
    int eventBase = 0;
    int errorBase = 0;
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase))
        return std::nullopt;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (!info)
        return std::nullopt;
    std::optional<double> seconds;
    // The server counts milliseconds: 2500 becomes 2.5. A failed query leaves the result empty but
    // still reaches the XFree below.
    if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info))
        seconds = double(info->idle) / 1000.0;
    XFree(info);
    return seconds;
}
