#pragma once
// Looking passwords up in known leaks by range (only a 5-digit hash prefix is ever sent), and the
// report on one password while it is typed.
//
// A look-up that did not answer (a transport failure, a time-out, a status other than 200, or a
// body that is not a range list) leaves its passwords *unknown*: never reported as leaked, and
// never as safe either. Callers say the check could not finish.
#include "core/records/VaultEntry.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace VaultHealth {

// From a 5-character prefix to the range answer's text; throws when there is no answer.
using RangeFetch = std::function<QCoro::Task<QString>(QString prefix)>;

// The SHA-1 of the text's UTF-8 bytes as 40 upper-case hex digits.
QString sha1(const QString& text);

// The leaked suffixes (upper case) of a range answer: lines "SUFFIX:COUNT" with a count of 1 or
// more; padding lines (count 0) never count. None when the text is not a range list at all.
std::optional<QSet<QString>> readRange(const QString& text);

struct LeakAnswer {
    QSet<QString> leaked;
    QSet<QString> unknown; // their prefix's look-up did not answer

    bool complete() const { return unknown.isEmpty(); }
    bool operator==(const LeakAnswer&) const = default;
};

// At most this many look-ups are in flight at once.
constexpr int leakBatch = 8;

// One look-up per distinct prefix. With a fetch of the caller's, one after another; without, the
// range service in batches of leakBatch, the next batch once the last one has finished. Never
// throws.
QCoro::Task<LeakAnswer> leaks(QSet<QString> passwords, RangeFetch fetch = {});
// The batched way, over any fetch (leaks() without a fetch is this over the range service).
QCoro::Task<LeakAnswer> leaksInBatches(QSet<QString> passwords, RangeFetch fetch);

struct PasswordReport {
    int strength = 0;
    bool weak = false;
    QStringList reusedOn; // titles of the other items with the same password, distinct, sorted
    std::optional<bool> leaked; // only when asked for and answered

    bool operator==(const PasswordReport&) const = default;
};

// The report on a password being typed for an item (`excluding`, its id) of a site. Reuse counts
// only other sites; with `leakCheck` one range look-up is made (the range service unless a fetch
// is given). Never throws.
QCoro::Task<PasswordReport> checkOne(QString password, QList<VaultEntry> entries, std::optional<QUuid> excluding,
    std::optional<QString> site, bool leakCheck, RangeFetch fetch = {});

} // namespace VaultHealth
