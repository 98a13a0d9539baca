#pragma once
// Records of a password export set against the vault: grouped into things to decide about, and
// the decisions turned into records to add and logins whose password changes. Nothing in the
// vault is ever removed here.
#include "core/import/VaultImportItem.h"
#include "core/records/VaultEntry.h"
#include "core/records/VaultRecord.h"

#include <QList>
#include <utility>

namespace VaultImportReview {

struct Items {
    QList<VaultImportItem> items;
    int repeats = 0; // records dropped as exact repeats of an earlier one
};

// Groups `records` (in order) into items against the vault's `entries`: exact repeats dropped,
// one account's copies under several hosts of one site grouped, each rest compared with the
// stored login of its account (entries in the Trash are not compared).
Items items(const QList<VaultRecord>& records, const QList<VaultEntry>& entries);

struct Applied {
    QList<VaultRecord> add;
    QList<std::pair<VaultEntry, VaultRecord>> update; // the stored entry and its new record
};

// What the items' choices bring in, in item order. A replaced password goes to the stored
// record's history, dated `at` (seconds since 2001-01-01 UTC).
Applied apply(const QList<VaultImportItem>& items, double at);

} // namespace VaultImportReview
