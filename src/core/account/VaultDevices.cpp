/*
 * Keeps the list of devices as ordinary vault records. record() and device() are the two
 * directions of that mapping, joined by the template id and the field labels. The functions below
 * them work on entries the caller passes in and write through VaultSpace where something changes.
 * Removal has two stages: remove() stamps a time, which checkIn() answers with `removed`, and
 * forgetRemoved() trashes the record so that the id can check in as new.
 */
#include "core/account/VaultDevices.h"

#include "text/VaultTime.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

namespace VaultDevices {

namespace {

// The labels are part of the stored form: device() finds each value by the text record() wrote, so
// changing one would leave that field of existing records unread.
const QString deviceLabel = QStringLiteral("Device");
const QString modelLabel = QStringLiteral("Model");
const QString typeLabel = QStringLiteral("Type");
const QString addedLabel = QStringLiteral("Added");
const QString seenLabel = QStringLiteral("Seen");
const QString removedLabel = QStringLiteral("Removed");

// The device of an entry that is not in the trash, when it is a device record.
std::optional<Device> liveDevice(const VaultEntry& entry)
{
    return entry.trashed ? std::nullopt : device(entry.record);
}

} // namespace

QString templateId()
{
    return QStringLiteral("quenor.device");
}

QString symbol(Kind kind)
{
    switch (kind) {
    case Kind::iphone:
        return QStringLiteral("iphone");
    case Kind::ipad:
        return QStringLiteral("ipad");
    case Kind::mac:
        break;
    }
    return QStringLiteral("laptopcomputer");
}

QString stamp(double seconds)
{
    // Rounded down, also before 2001: 0.9 gives 2001-01-01T00:00:00Z and -0.5 gives
    // 2000-12-31T23:59:59Z.
    return VaultTime::toDateTime(std::floor(seconds))
        .toTimeZone(QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<double> date(const std::optional<QString>& text)
{
    static const QRegularExpression form(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z$)"));
    if (!text || !form.match(*text).hasMatch())
        return std::nullopt;
    const QDateTime when = QDateTime::fromString(*text, Qt::ISODate);
    // The pattern checks only the shape; a day such as 2025-02-30 passes it and is refused here.
    if (!when.isValid())
        return std::nullopt;
    return VaultTime::fromDateTime(when);
}

VaultRecord record(const Device& device)
{
    QList<VaultRecord::Field> fields {{deviceLabel, device.id}, {modelLabel, device.model},
        {typeLabel, rawValue(device.kind)}, {addedLabel, stamp(device.added)}, {seenLabel, stamp(device.seen)}};
    if (device.removed)
        fields.append({removedLabel, stamp(*device.removed)});
    VaultRecord r(VaultRecord::Kind::appData, device.name, fields);
    r.templateId = templateId();
    // While Travel Mode is on the server lists only travel-safe items. A device record it hid
    // would look missing to the next check-in, which would add another on every refresh.
    r.travelSafe = true;
    return r;
}

std::optional<Device> device(const VaultRecord& record)
{
    if (record.kind != VaultRecord::Kind::appData || record.templateId != templateId())
        return std::nullopt;
    const auto id = record.value(deviceLabel);
    if (!id || id->isEmpty())
        return std::nullopt;
    const QString type = record.value(typeLabel).value_or(QString());
    Device d;
    d.id = *id;
    d.name = record.title;
    d.model = record.value(modelLabel).value_or(QString());
    // An unknown or missing type reads as a Mac.
    d.kind = type == QLatin1String("iphone") ? Kind::iphone : type == QLatin1String("ipad") ? Kind::ipad : Kind::mac;
    d.added = date(record.value(addedLabel)).value_or(distantPast);
    // An unreadable Seen sorts the device last in list() and lies far more than seenEvery back, so
    // the next check-in writes a fresh time.
    d.seen = date(record.value(seenLabel)).value_or(distantPast);
    d.removed = date(record.value(removedLabel));
    return d;
}

QList<std::pair<Device, VaultEntry>> list(const QList<VaultEntry>& entries)
{
    QList<std::pair<Device, VaultEntry>> devices;
    for (const VaultEntry& entry : entries)
        if (auto d = liveDevice(entry); d && !d->removed)
            devices.append({*d, entry});
    std::stable_sort(
        devices.begin(), devices.end(), [](const auto& a, const auto& b) { return a.first.seen > b.first.seen; });
    return devices;
}

// The arguments are held by value because the coroutine may still be waiting when the caller's own
// are gone. The first untrashed record with this id decides; later ones are not looked at.
QCoro::Task<CheckIn> checkIn(
    QString id, QString name, QString model, Kind kind, QList<VaultEntry> all, VaultSpace space, double now)
{
    for (const VaultEntry& entry : all) {
        auto d = liveDevice(entry);
        if (!d || d->id != id)
            continue;
        // A removed device never marks itself as seen again.
        if (d->removed)
            co_return CheckIn::removed;
        // The distance counts both ways, so a seen time ahead of a clock that was set back is also
        // replaced. Seen at 10:00:00, a check-in at 11:00:00 saves nothing and one at 11:00:01
        // does.
        if (std::abs(now - d->seen) > seenEvery || d->name != name || d->model != model) {
            d->seen = now;
            d->name = name;
            d->model = model;
            // Passing the entry makes save() keep its id, key and version, so the record is
            // replaced and no second one is added.
            co_await space.save(record(*d), entry);
        }
        co_return CheckIn::fine;
    }
    Device fresh;
    fresh.id = id;
    fresh.name = name;
    fresh.model = model;
    fresh.kind = kind;
    fresh.added = now;
    fresh.seen = now;
    co_await space.save(record(fresh));
    co_return CheckIn::fine;
}

QCoro::Task<void> remove(VaultEntry entry, VaultSpace space, double now)
{
    auto d = device(entry.record);
    if (!d)
        co_return;
    d->removed = now;
    co_await space.save(record(*d), entry);
}

QCoro::Task<void> forgetRemoved(QString id, QList<VaultEntry> all, VaultSpace space)
{
    for (const VaultEntry& entry : all) {
        const auto d = liveDevice(entry);
        if (!d || d->id != id || !d->removed)
            continue;
        co_await space.trash(entry);
        try {
            co_await space.purge(entry);
        } catch (...) {
            // In the trash it no longer counts; a purge that failed is tidied up another time.
        }
    }
}

} // namespace VaultDevices
