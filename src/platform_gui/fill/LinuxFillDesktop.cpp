/*
 * Builds the three desktop sides together or not at all: the platform is checked first, then the
 * window and input connections, and the accessibility side, whose constructor starts a worker
 * thread, is created only once both have answered.
 */
#include "platform_gui/fill/LinuxFillDesktop.h"

#include "platform_gui/fill/AtspiAccessibility.h"
#include "platform_gui/fill/X11DesktopWindows.h"
#include "platform_gui/fill/X11InputSender.h"

#include <QGuiApplication>

std::optional<LinuxFillDesktop> linuxFillDesktop()
{
    // The cast also fails when no application object exists yet.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())
        || QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    auto windows = std::make_unique<X11DesktopWindows>();
    auto input = std::make_unique<X11InputSender>();
    if (!windows->connected() || !input->connected())
        return std::nullopt;
    LinuxFillDesktop out;
    out.accessibility = std::make_unique<AtspiAccessibility>();
    out.windows = std::move(windows);
    out.input = std::move(input);
    return out;
}
