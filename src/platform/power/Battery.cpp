/*
 * Finds the charge of a discharging battery, from UPower over D-Bus or from the kernel's
 * power-supply files. Battery::system hands out one shared object that chooses between the two
 * sources, and both give a fraction from 0 to 1, or none. A charge that is missing, malformed or
 * not finite becomes none rather than zero, so a failed read is not mistaken for an empty battery.
 */
#include "platform/power/Battery.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <cmath>

namespace {

QString readLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The kernel ends these values with a newline, which trimming removes so that the comparisons
    // with "Battery" and "Discharging" can match.
    return QString::fromLatin1(file.read(64)).trimmed();
}

std::optional<double> number(const QString& path)
{
    bool ok = false;
    const double value = readLine(path).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> fraction(std::optional<double> now, std::optional<double> full)
{
    // A full value below 1 is refused, which also keeps zero out of the division. With 30000000
    // now and 40000000 full the result is 0.75; a now above full gives 1.
    if (!now || !full || *full < 1)
        return std::nullopt;
    return std::clamp(*now / *full, 0.0, 1.0);
}

// UPower keeps one display device that sums all batteries, with its state (2 is discharging) and
// percentage. The calls wait for the answer (half a second at most), so callers on the main thread
// ask from the thread pool.
class UPowerBattery : public Battery {
public:
    std::optional<double> level() const override
    {
        QDBusInterface device(QStringLiteral("org.freedesktop.UPower"),
            QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QDBusConnection::systemBus());
        device.setTimeout(500);
        const auto get = [&](const char* name) {
            QDBusReply<QDBusVariant> reply = device.call(QStringLiteral("Get"),
                QStringLiteral("org.freedesktop.UPower.Device"), QString::fromLatin1(name));
            return reply.isValid() ? reply.value().variant() : QVariant();
        };
        const QVariant present = get("IsPresent");
        if (!present.isValid() || !present.toBool())
            return std::nullopt;
        // A failed call gives an invalid QVariant, which toUInt turns into 0, so it too ends here
        // with no level.
        if (get("State").toUInt() != 2)
            return std::nullopt;
        bool ok = false;
        const double percent = get("Percentage").toDouble(&ok);
        if (!ok || !std::isfinite(percent))
            return std::nullopt;
        return std::clamp(percent / 100.0, 0.0, 1.0);
    }
};

// UPower first, the kernel's folder when UPower is not on the system bus.
class SystemBattery : public Battery {
public:
    std::optional<double> level() const override
    {
        if (QDBusConnection::systemBus().isConnected()) {
            // Being static, this is looked up once, on the first call that finds the bus
            // connected, and the answer holds for the rest of the process.
            static const bool hasUPower = QDBusConnection::systemBus().interface()
                && QDBusConnection::systemBus().interface()->isServiceRegistered(
                    QStringLiteral("org.freedesktop.UPower"));
            if (hasUPower)
                return m_upower.level();
        }
        return m_sysfs.level();
    }

private:
    UPowerBattery m_upower;
    SysfsBattery m_sysfs;
};

} // namespace

std::optional<double> SysfsBattery::level() const
{
    const QDir root(m_root);
    // Sorted by name, so with several discharging batteries the first with a usable reading gives
    // the level; they are not summed.
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir supply(root.filePath(name));
        if (readLine(supply.filePath(QStringLiteral("type"))) != QLatin1String("Battery"))
            continue;
        if (readLine(supply.filePath(QStringLiteral("status"))) != QLatin1String("Discharging"))
            continue;
        if (const auto percent = number(supply.filePath(QStringLiteral("capacity"))))
            return std::clamp(*percent / 100.0, 0.0, 1.0);
        if (const auto f = fraction(number(supply.filePath(QStringLiteral("energy_now"))),
                number(supply.filePath(QStringLiteral("energy_full")))))
            return f;
        if (const auto f = fraction(number(supply.filePath(QStringLiteral("charge_now"))),
                number(supply.filePath(QStringLiteral("charge_full")))))
            return f;
    }
    return std::nullopt;
}

std::shared_ptr<Battery> Battery::system()
{
    static const std::shared_ptr<Battery> battery = std::make_shared<SystemBattery>();
    return battery;
}
