#pragma once
// Records of a password export set against the vault: grouped into things to decide about, and
// the decisions turned into records to add and logins whose password changes. Nothing in the
// vault is ever removed here.
#include "core/import/VaultImportItem.h"
#include "core/records/VaultEntry.h"
#include "core/records/VaultRecord.h"

#include <QList>
#include <functional>
#include <memory>
#include <utility>

namespace VaultImportReview {

struct Items {
    QList<VaultImportItem> items;
    int repeats = 0; // records dropped as exact repeats of an earlier one
};

// Groups `records` (in order) into items against the vault's `entries`: exact repeats dropped,
// one account's copies under several hosts of one site grouped, each rest compared with the
// stored login of its account (entries in the Trash are not compared). A group is already in the
// vault when the login it makes, or one of its copies, is stored with its password.
// The records are taken over by the items (pass them moved when they are of no further use).
Items items(QList<VaultRecord> records, const QList<VaultEntry>& entries);

// An item as the review of a large file keeps it: in place of its records, the places its caller
// gave them (say, the rows they were made from), so that only the file's rows are held whole; the
// records are made again when the item is shown or brought in.
struct Placed {
    QList<qsizetype> places; // never empty
    VaultImportItem::Status status;
    VaultImportItem::Choice choice = VaultImportItem::Choice::add;

    bool needsYou() const;
};

struct PlacedItems {
    QList<Placed> items;
    int repeats = 0;
};

// items() a part at a time, for a file too large to hold as records all at once: each part's
// records are grouped as they come and taken over, so only the groups are kept.
class Grouping {
public:
    Grouping();
    ~Grouping();
    Grouping(const Grouping&) = delete;
    Grouping& operator=(const Grouping&) = delete;
    // Room for about this many records in all, so the tables need not grow as parts come.
    void reserve(qsizetype records);
    // The next records of the file, in order.
    void add(QList<VaultRecord> records);
    // The items of everything added, against the vault's entries; the grouping starts empty again.
    Items finish(const QList<VaultEntry>& entries);

    // The same keeping places in place of records (one place a record, in the same order). A
    // grouping is fed one way or the other, never both. `remake` gives the record at a place
    // again, as it was added; it is asked for groups of copies and notes only.
    void add(QList<VaultRecord> records, const QList<qsizetype>& places);
    PlacedItems finish(const QList<VaultEntry>& entries, const std::function<VaultRecord(qsizetype)>& remake);

private:
    struct Groups;
    std::unique_ptr<Groups> m_groups;
};

struct Applied {
    QList<VaultRecord> add;
    QList<std::pair<VaultEntry, VaultRecord>> update; // the stored entry and its new record
};

// What the items' choices bring in, in item order. A replaced password goes to the stored
// record's history, dated `at` (seconds since 2001-01-01 UTC).
Applied apply(const QList<VaultImportItem>& items, double at);
// How many records apply adds and entries it updates, without making them.
qsizetype comingIn(const QList<VaultImportItem>& items);
qsizetype comingIn(const QList<Placed>& items);

} // namespace VaultImportReview
