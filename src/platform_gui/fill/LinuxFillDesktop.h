#pragma once
// The real desktop sides of filling, chosen at start: on an X11 session the accessibility bus,
// the window manager's windows and XTest input; on any other (Wayland) filling cannot see or type
// into other programs, so there are none and filling reports itself unavailable.
#include "platform_gui/fill/Accessibility.h"
#include "platform_gui/fill/DesktopWindows.h"
#include "platform_gui/fill/InputSender.h"

#include <memory>
#include <optional>

struct LinuxFillDesktop {
    std::unique_ptr<Accessibility> accessibility;
    std::unique_ptr<DesktopWindows> windows;
    std::unique_ptr<InputSender> input;
};

// None unless the application runs on X11 ("xcb") and the display answers with XTest.
std::optional<LinuxFillDesktop> linuxFillDesktop();
