#pragma once
// The devices that use the vault. There is no device table on the server: each device is an
// ordinary encrypted appData record in the vault space, marked by its template, so the list
// travels and syncs like any other item. A device removed elsewhere learns it at its next
// check-in.
#include "text/RawEnum.h"
#include "core/records/VaultEntry.h"
#include "core/account/VaultSpace.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace VaultDevices {

enum class Kind { mac, iphone, ipad };

// The name of the symbol shown beside a device of this kind.
QString symbol(Kind kind);

struct Device {
    QString id;
    QString name;
    QString model; // the hardware model identifier
    Kind kind = Kind::mac;
    double added = 0; // seconds since 2001-01-01 UTC
    double seen = 0; // refreshed at most once every seenEvery
    std::optional<double> removed; // none while the device is in use

    bool operator==(const Device&) const = default;
};

enum class CheckIn { fine, removed };

QString templateId(); // "quenor.device"
inline constexpr double seenEvery = 3600;
// What an unreadable time reads as: the first instant of year 1, in seconds since 2001.
inline constexpr double distantPast = -63114076800.0;

// The device's record: kind appData, title the name, template "quenor.device", safe for travel,
// fields Device, Model, Type, Added, Seen and (only when removed) Removed, none secret.
VaultRecord record(const Device& device);
// None unless the record is an appData record with that template and a non-empty Device field.
std::optional<Device> device(const VaultRecord& record);
// The devices in use (not trashed, not removed), most recently seen first; ties keep their order.
QList<std::pair<Device, VaultEntry>> list(const QList<VaultEntry>& entries);

// Records this device as seen. A device removed elsewhere answers `removed` and is left as it
// is. Otherwise its record is saved when it is new, when its name or model changed, or when
// more than seenEvery seconds passed since it was last seen. Throws the space's VaultError.
QCoro::Task<CheckIn> checkIn(
    QString id, QString name, QString model, Kind kind, QList<VaultEntry> all, VaultSpace space, double now);
// Marks a device entry as removed at `now`; an entry that is no device is left alone.
QCoro::Task<void> remove(VaultEntry entry, VaultSpace space, double now);
// Trashes and purges every removed record of this device id, so the next check-in starts afresh.
// A failure to trash is thrown; a failure to purge is ignored.
QCoro::Task<void> forgetRemoved(QString id, QList<VaultEntry> all, VaultSpace space);

// Times in device records: "2025-03-01T10:15:30Z", UTC, whole seconds. Any other form (fractional
// seconds, an offset) does not read.
QString stamp(double seconds);
std::optional<double> date(const std::optional<QString>& text);

} // namespace VaultDevices

template <> struct RawCases<VaultDevices::Kind> {
    using K = VaultDevices::Kind;
    static constexpr std::array cases {
        RawCase<K> {K::mac, u"mac"}, RawCase<K> {K::iphone, u"iphone"}, RawCase<K> {K::ipad, u"ipad"}};
};
