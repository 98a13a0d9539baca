#pragma once
// The tidy-up: logins saved more than once folded into one record each, and titles, websites and
// user names written one way. Pure functions over entries; callers save what they return.
//
// A merge loses nothing that the kept copy would otherwise drop: another copy's password goes to
// the history, and a value that differs from the kept copy's in a field both have is kept too:
// a secret one as an extra field of the same label (still hidden), a plain one as a line
// "Label: value" in the notes. The other copies go to the Trash, where Undo finds them.
#include "core/records/VaultEntry.h"

#include <QList>
#include <QString>

namespace VaultTidy {

struct Merge {
    VaultEntry keep; // stays, and receives `record`
    QList<VaultEntry> others; // go to the Trash; most recently updated first
    VaultRecord record; // merged and tidied
    QString line;

    bool operator==(const Merge&) const = default;
};

struct Rename {
    VaultEntry entry;
    VaultRecord record; // tidied
    QString line;

    bool operator==(const Rename&) const = default;
};

struct Plan {
    QList<Merge> merges;
    QList<Rename> renames;

    bool isEmpty() const { return merges.isEmpty() && renames.isEmpty(); }
    bool operator==(const Plan&) const = default;
};

struct Merged {
    VaultEntry keep;
    VaultRecord record; // not tidied
};

Plan plan(const QList<VaultEntry>& entries);
// Groups of two or more own logins (not in the Trash, not shared by someone else) under one
// duplicate key (VaultHealth::duplicateKey), newest first inside, groups by title then id.
QList<QList<VaultEntry>> duplicates(const QList<VaultEntry>& entries);
// One group, at least one entry.
Merged merge(const QList<VaultEntry>& group);
VaultRecord tidied(const VaultRecord& record);
QString website(const QString& text);
QString title(const VaultRecord& record);

} // namespace VaultTidy
