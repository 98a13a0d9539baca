#pragma once
// The one-line subtitle of an item, so that an item reads the same in the list's tiles, the
// detail pane, the quick-find panel and a vault opened by emergency access: the detail that
// identifies it, who it came from, and how long it still stays in the Trash.
#include "core/records/VaultEntry.h"

namespace EntryRow {

// `now` is seconds since 2001-01-01 UTC; the days left in the Trash count from it.
QString subtitle(const VaultEntry& entry, double now);
QString subtitle(const VaultEntry& entry);

} // namespace EntryRow

namespace ShelfRow {

// The outline form of a filled symbol name ("house.fill" gives "house") when the kit has a
// drawing for it; every other name comes back unchanged.
QString outline(const QString& name);

} // namespace ShelfRow
