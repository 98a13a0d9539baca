#pragma once
// The computer's battery, as far as work that can wait cares about it: the charge while the
// computer runs on its battery. On mains power, without a battery, or when nothing can be read
// there is no level, and no level never holds anything back. level() may wait on the system bus:
// ask it off the main thread.
#include <QString>
#include <memory>
#include <optional>

class Battery {
public:
    virtual ~Battery() = default;
    // The charge from 0 to 1 while discharging; none otherwise.
    virtual std::optional<double> level() const = 0;

    // UPower's display device when the session has UPower, else the kernel's power-supply folder.
    static std::shared_ptr<Battery> system();
};

// A settable level for tests and the demo.
class MemoryBattery : public Battery {
public:
    std::optional<double> level() const override { return m_level; }
    void set(std::optional<double> level) { m_level = level; }

private:
    std::optional<double> m_level;
};

// The kernel's view: every supply of type "Battery" under `root` (normally /sys/class/power_supply)
// whose status is "Discharging", its "capacity" percentage, else energy or charge now over full.
// Reads a few small files per call, so it is cheap enough to ask before each item of a run.
class SysfsBattery : public Battery {
public:
    explicit SysfsBattery(QString root = QStringLiteral("/sys/class/power_supply"))
        : m_root(std::move(root))
    { }
    std::optional<double> level() const override;

private:
    QString m_root;
};
