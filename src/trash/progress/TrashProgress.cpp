/*
 * Keeps the counts of a backup run, turns them into a fraction, a percentage and a line of text,
 * and stores them as JSON between runs. A run asks unfinished for what an earlier one left, passes
 * that to begin with the work still to do, and saves as it goes. Reading is strict: one bad value
 * discards the whole file, and the run then starts from zero.
 */
#include "trash/progress/TrashProgress.h"

#include "text/QNLanguage.h"
#include "text/VaultL.h"
#include "platform/Paths.h"
#include "platform/files/SafeWrite.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

using Json = nlohmann::json;

QString TrashProgress::file(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("mac-trash-progress.json"));
}

std::optional<TrashProgress> TrashProgress::unfinished(const QString& folder, double now)
{
    QFile in(file(folder));
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    auto progress = fromJson(in.readAll());
    // An age of exactly 604800 seconds is already too old; one second less still carries on.
    if (!progress || progress->finished || now - progress->started >= week)
        return std::nullopt;
    return progress;
}

void TrashProgress::save(const QString& folder) const
{
    Paths::makePrivateFolder(folder);
    SafeWrite::write(file(folder), json());
}

// `items` and `bytes` count only the work still to do, not what the earlier run finished. With 3
// items done and 5 left, the total becomes 5 + 3 = 8 and the display goes on from 3 of 8.
TrashProgress TrashProgress::begin(int items, qint64 bytes, const std::optional<TrashProgress>& carryingOn, double now)
{
    if (!carryingOn) {
        TrashProgress fresh;
        fresh.totalItems = items;
        fresh.totalBytes = bytes;
        fresh.started = now;
        return fresh;
    }
    // The copy keeps started, freed and skipped, so the week allowed by unfinished runs from the
    // first start and is not renewed by carrying on.
    TrashProgress next = *carryingOn;
    next.totalItems = items + next.doneItems;
    next.totalBytes = bytes + next.doneBytes;
    // The item the earlier run stopped at is not under way yet.
    next.current.reset();
    return next;
}

double TrashProgress::fraction() const
{
    // Bytes come first because items differ in size. The cap matters since fromJson does not check
    // that the done counts stay within the totals.
    if (totalBytes > 0)
        return std::min(1.0, double(doneBytes) / double(totalBytes));
    if (totalItems > 0)
        return std::min(1.0, double(doneItems) / double(totalItems));
    return 1;
}

int TrashProgress::percent() const
{
    // Rounded down, so 199 of 200 shows 99 and not 100 while work remains.
    return int(std::floor(fraction() * 100));
}

QString TrashProgress::itemsLine() const
{
    const QLocale locale = QNLanguage::locale();
    const QString done = locale.toString(doneItems);
    const QString total = locale.toString(totalItems);
    // The English noun follows the total, not the done count: "0 of 1 item", "1 of 8 items".
    return VaultL::t(done + QStringLiteral(" of ") + total + (totalItems == 1 ? QStringLiteral(" item") : QStringLiteral(" items")),
        done + QStringLiteral(" من ") + total);
}

QByteArray TrashProgress::json() const
{
    Json out = {{"totalItems", totalItems}, {"doneItems", doneItems}, {"totalBytes", totalBytes},
        {"doneBytes", doneBytes}, {"freed", freed}, {"skipped", skipped}, {"started", started},
        {"finished", finished}};
    // The key is left out when no item is under way; fromJson takes a missing key as none but
    // refuses a null.
    if (current)
        out["current"] = current->toStdString();
    return QByteArray::fromStdString(out.dump());
}

std::optional<TrashProgress> TrashProgress::fromJson(const QByteArray& text)
{
    // With exceptions turned off, broken text gives a discarded value, which is not an object and
    // so fails the next check.
    const Json in = Json::parse(text.begin(), text.end(), nullptr, false);
    if (!in.is_object())
        return std::nullopt;
    // Counts are never below 0, and those kept as int fit one: a file that says otherwise was not
    // written by a run, and would show a progress below nothing.
    const auto whole = [&](const char* key, qint64 most) -> std::optional<qint64> {
        const auto it = in.find(key);
        // A count at or above 0 reads as an unsigned number.
        if (it == in.end() || !it->is_number_unsigned() || it->get<quint64>() > quint64(most))
            return std::nullopt;
        // The limit was compared as unsigned before this conversion, so 9223372036854775808 is
        // refused and does not wrap to a negative count. A count written as 3.0 is refused too,
        // being a float.
        return it->get<qint64>();
    };
    constexpr qint64 mostInt = std::numeric_limits<int>::max();
    constexpr qint64 mostBytes = std::numeric_limits<qint64>::max();
    const auto totalItems = whole("totalItems", mostInt), doneItems = whole("doneItems", mostInt),
               skipped = whole("skipped", mostInt);
    const auto totalBytes = whole("totalBytes", mostBytes), doneBytes = whole("doneBytes", mostBytes),
               freed = whole("freed", mostBytes);
    const auto started = in.find("started");
    const auto finished = in.find("finished");
    if (!totalItems || !doneItems || !skipped || !totalBytes || !doneBytes || !freed || started == in.end()
        || !started->is_number() || finished == in.end() || !finished->is_boolean())
        return std::nullopt;
    TrashProgress p;
    p.totalItems = int(*totalItems);
    p.doneItems = int(*doneItems);
    p.skipped = int(*skipped);
    p.totalBytes = *totalBytes;
    p.doneBytes = *doneBytes;
    p.freed = *freed;
    p.started = started->get<double>();
    p.finished = finished->get<bool>();
    if (const auto current = in.find("current"); current != in.end()) {
        if (!current->is_string())
            return std::nullopt;
        p.current = QString::fromStdString(current->get<std::string>());
    }
    return p;
}
