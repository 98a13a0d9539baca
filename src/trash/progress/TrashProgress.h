#pragma once
// How far a Trash backup run has got, kept as mac-trash-progress.json in the data folder so that
// a run cut short carries on with the same counts and start time. Times are seconds since
// 2001-01-01 UTC; in the file "started" is that number.
#include <QByteArray>
#include <QString>
#include <optional>

struct TrashProgress {
    static inline constexpr double week = 604800;

    int totalItems = 0;
    int doneItems = 0;
    qint64 totalBytes = 0;
    qint64 doneBytes = 0;
    qint64 freed = 0;
    int skipped = 0;
    std::optional<QString> current; // the item being backed up
    double started = 0;
    bool finished = false;

    static QString file(const QString& folder);
    // The saved progress of a run that did not finish and began less than a week before `now`
    // (one that begins in the future counts as recent). None for a missing or damaged file.
    static std::optional<TrashProgress> unfinished(const QString& folder, double now);
    // Writes the file atomically, readable by its owner only; failures are ignored.
    void save(const QString& folder) const;
    // A new run's progress, or `carryingOn` with the new work added to its totals.
    static TrashProgress begin(int items, qint64 bytes, const std::optional<TrashProgress>& carryingOn, double now);

    // Bytes done over bytes to do (items when there are no bytes; 1 when there is nothing), at most 1.
    double fraction() const;
    int percent() const;
    // "3 of 8 items" / "3 من 8", the numbers grouped in the interface's locale.
    QString itemsLine() const;

    QByteArray json() const;
    // Every key but "current" must be present with the right type.
    static std::optional<TrashProgress> fromJson(const QByteArray& json);

    bool operator==(const TrashProgress&) const = default;
};
