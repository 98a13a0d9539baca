#pragma once
// The values the Trash backup works with: where it works, one item lying in the Trash, the room
// the account has, a run's outcome and the engine's phase. Times are seconds since 2001-01-01 UTC.
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace TrashModel {

struct Config {
    QString trash; // the desktop Trash folder (with "files" and "info" in it)
    QString support; // our data folder: ledger, progress file and log
    // Working copies of the person's files while they are zipped, locked and checked. Each item
    // gets a private folder (0700) of its own below it; nothing there outlives a backup.
    QString work;
    // The largest locked copy backed up, in decimal bytes (not 5 GiB).
    qint64 maxLocked = 5000000000;

    // The home Trash, the data folder and a folder in the cache for working copies. The cache and
    // not the runtime folder: the runtime folder is in memory and too small for a 5 GB copy.
    static Config live();
    // The default working folder when a configuration is made field by field.
    static QString defaultWork();
    bool operator==(const Config&) const = default;
};

struct Item {
    QString url; // the item's path in the Trash's "files" folder
    QString name; // its name there; the key of the item in a Report
    QString originalName; // its name before it was trashed, else `name`
    std::optional<QString> originalFolder; // the folder it was trashed from, when known
    bool isFolder = false; // a real folder, not a link to one
    qint64 size = 0; // the file's size, or the sum of a folder's contents
    double trashedAt = 0;
    QString identity; // name|file number|size|modified ms: any change gives another identity
    bool operator==(const Item&) const = default;
};

struct Room {
    bool unlimited = false;
    qint64 free = 0;
    bool operator==(const Room&) const = default;
};

struct Report {
    QStringList removed; // in the order they were removed
    qint64 freed = 0;
    QMap<QString, QString> failed; // name in the Trash to a reason (English)
    QMap<QString, QString> skipped;
    // Nothing removed, failed or skipped (freed is not looked at).
    bool nothingToDo() const { return removed.isEmpty() && failed.isEmpty() && skipped.isEmpty(); }
    bool operator==(const Report&) const = default;
};

struct Phase {
    enum class Kind { paused, working, finished, idle, needsAccess };
    Kind kind = Kind::idle;
    QString reason; // paused
    int items = 0; // working: items and plain bytes this run backs up, and how many are handled
    qint64 bytes = 0;
    int done = 0;
    Report report; // finished

    static Phase idle() { return {}; }
    static Phase needsAccess() { return {Kind::needsAccess}; }
    static Phase paused(QString reason) { return {Kind::paused, std::move(reason)}; }
    static Phase working(int items, qint64 bytes, int done) { return {Kind::working, {}, items, bytes, done}; }
    static Phase finished(Report report) { return {Kind::finished, {}, 0, 0, 0, std::move(report)}; }

    // Same case and equal payloads; fields a case does not carry are not looked at.
    bool operator==(const Phase& other) const;
};

enum class Access { granted, denied, missing };

// The engine's own failure: the locked copy would be larger than Config::maxLocked.
class TooBig : public std::runtime_error {
public:
    TooBig()
        : std::runtime_error("too big to back up")
    { }
};

// The backup was switched off while an item was being prepared: nothing was sent, the item stays
// where it is, and the run ends without booking it.
class Stopped : public std::runtime_error {
public:
    Stopped()
        : std::runtime_error("the backup was switched off")
    { }
};

// Reasons kept in reports and in the ledger. They stay English on disk and are translated only
// when shown.
inline const QString tooBigReason = QStringLiteral("over 5 GB, too big to back up");
inline const QString noRoomReason = QStringLiteral("doesn't fit in your Rariv plan");
inline const QString didNotUploadReason = QStringLiteral("didn't upload, tried again later");
inline const QString changedReason = QStringLiteral("changed while it was being backed up, tried again later");
inline const QString notRemovedPrefix = QStringLiteral("couldn't be removed from the Trash: ");
inline const QString fullMessage = QStringLiteral("Your Rariv is full.");

} // namespace TrashModel
