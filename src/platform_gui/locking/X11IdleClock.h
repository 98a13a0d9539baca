#pragma once
// The desktop's idle time from the X server's screen-saver extension, read over the application's
// own X11 connection. Only when the application runs on X11: under XWayland the extension would
// count only input to X11 programs, so Wayland and offscreen runs report unknown.
#include "platform/locking/IdleClock.h"

class X11IdleClock : public IdleClock {
public:
    std::optional<double> secondsSinceLastInput() const override;
};
