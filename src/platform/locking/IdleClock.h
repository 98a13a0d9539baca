#pragma once
// How long the person has not touched the keyboard or mouse anywhere on the desktop. Where that
// cannot be read (no X11 display, Wayland, the offscreen platform) it is unknown, and an unknown
// idle time never keeps a vault open: the caller then goes by the vault's own last use alone.
#include <optional>

class IdleClock {
public:
    virtual ~IdleClock() = default;
    virtual std::optional<double> secondsSinceLastInput() const = 0;
};

// A settable value for tests and the demo.
class MemoryIdleClock : public IdleClock {
public:
    std::optional<double> secondsSinceLastInput() const override { return m_seconds; }
    void set(std::optional<double> seconds) { m_seconds = seconds; }

private:
    std::optional<double> m_seconds;
};
