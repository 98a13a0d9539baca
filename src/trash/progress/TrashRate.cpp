/*
 * Keeps a short history of done bytes and works out speed, standstill and time left from it. add
 * must be called in time order, as the other methods take the first sample as the oldest and the
 * last as the newest. No speed is given while the history is too short or the count stands still,
 * and secondsLeft then gives none either.
 */
#include "trash/progress/TrashRate.h"

#include "text/VaultL.h"
#include "trash/engine/TrashBackup.h"

#include <cmath>

void TrashRate::add(qint64 bytes, double at)
{
    if (!samples.isEmpty() && bytes < samples.last().bytes)
        samples.clear();
    samples.append({at, bytes});
    // The second sample is tested, so one sample at or beyond the window's edge stays and the
    // history still spans the window. With samples at 0, 50, 100 and 180, 180 - 50 = 130 is over
    // 120 and 0 goes; 180 - 100 = 80 keeps 50.
    while (samples.size() > 2 && at - samples[1].at > window)
        samples.removeFirst();
}

bool TrashRate::isStalled(double now) const
{
    if (samples.isEmpty())
        return false;
    const qint64 last = samples.last().bytes;
    // Counts never fall within the list, so the first match is the moment the present count was
    // reached. If 500 bytes were first seen at 60, the run is stalled from 180.
    for (const Sample& s : samples)
        if (s.bytes == last)
            return now - s.at >= window;
    return false;
}

std::optional<double> TrashRate::bytesPerSecond(double now) const
{
    if (samples.isEmpty())
        return std::nullopt;
    const double span = now - samples.first().at;
    if (span < minimumSpan || isStalled(now))
        return std::nullopt;
    // 3000 bytes gained since a first sample at 0 give 50 a second at 60 and 40 at 75 if no new
    // sample comes.
    const double rate = double(samples.last().bytes - samples.first().bytes) / span;
    if (rate <= 0)
        return std::nullopt;
    return rate;
}

std::optional<double> TrashRate::secondsLeft(qint64 remaining, double now) const
{
    if (remaining < 1)
        return 0.0;
    const auto rate = bytesPerSecond(now);
    if (!rate)
        return std::nullopt;
    return double(remaining) / *rate;
}

QString TrashRate::timeLeft(double seconds)
{
    if (seconds < 60)
        return VaultL::t(QStringLiteral("Less than a minute left"), QStringLiteral("بقيت أقل من دقيقة"));
    // Rounding comes before the split into hours, so 3570 seconds is 59.5, then 60 minutes, and
    // reads as 1 h, not 60 min.
    const qint64 m = qint64(std::round(seconds / 60));
    if (m < 60) {
        const QString n = QString::number(m);
        return VaultL::t(QStringLiteral("About %1 min left").arg(n), QStringLiteral("بقيت %1 دقيقة تقريباً").arg(n));
    }
    const QString h = QString::number(m / 60);
    if (m % 60 == 0)
        return VaultL::t(QStringLiteral("About %1 h left").arg(h), QStringLiteral("بقيت %1 ساعة تقريباً").arg(h));
    const QString r = QString::number(m % 60);
    return VaultL::t(QStringLiteral("About %1 h %2 min left").arg(h, r),
        QStringLiteral("بقيت %1 ساعة و%2 دقيقة تقريباً").arg(h, r));
}

QString TrashRate::speed(double bytesPerSecond)
{
    // "/s" stays as it is in both languages; the figure before it follows the language's digits.
    return TrashBackup::bytesText(bytesPerSecond < 1 ? 0 : qint64(bytesPerSecond)) + QStringLiteral("/s");
}
