#pragma once
// Upload speed and time left from samples of a run's done bytes. Times are seconds (any epoch, the
// same for every sample and `now`).
#include <QList>
#include <QString>
#include <optional>

struct TrashRate {
    struct Sample {
        double at = 0;
        qint64 bytes = 0;
        bool operator==(const Sample&) const = default;
    };

    double window = 120; // how far back samples reach, and how long a standstill may last
    double minimumSpan = 30; // the least time samples must cover before a speed is given
    QList<Sample> samples; // oldest first

    // A count below the last one starts afresh (a new run began). Samples older than the window go
    // while more than two remain.
    void add(qint64 bytes, double at);
    void reset() { samples.clear(); }

    // The count has not moved for `window` seconds.
    bool isStalled(double now) const;
    // Over the time from the first sample to now, so the speed sinks while no samples come.
    std::optional<double> bytesPerSecond(double now) const;
    std::optional<double> secondsLeft(qint64 remaining, double now) const;

    static QString timeLeft(double seconds);
    static QString speed(double bytesPerSecond);

    bool operator==(const TrashRate&) const = default;
};
