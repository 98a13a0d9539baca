#pragma once
// The plain rules of quick find: which items a search finds and in what order, what Return does
// under which modifiers, and what each copy takes from an item.
#include "core/records/VaultEntry.h"

#include <QList>
#include <QString>
#include <optional>

namespace QuickFindRules {

inline constexpr int mostRows = 30;

// The own items, neither trashed nor files, whose searchable text holds every word of the search
// (any order, inside longer words); favourites first, then the newest update; stable. At most 30.
QList<VaultEntry> filter(const QList<VaultEntry>& entries, const QString& search);
// Favourites first, then the newest update; entries equal on both keep their order.
void rank(QList<VaultEntry>& entries);
// What a search looks through: title, project, provider and the values of the fields that are
// not secret, folded. Secret values, labels and notes never.
QString haystack(const VaultEntry& entry);

enum class Return { copyMain, copyUsername, copyCode, fill };
// Shift wins over Alt; a fill needs a target, a chosen item and no Ctrl.
Return onReturn(bool shift, bool alt, bool ctrl, bool hasTarget, bool hasChosen);

struct Copy {
    QString value;
    QString label; // the field label, English as stored
    bool operator==(const Copy&) const = default;
};
// The first non-empty secret that is not the one-time code, else the first non-empty value.
std::optional<Copy> mainSecret(const VaultRecord& record);
// "Username", else "Full name" when there is no "Username" field; the main secret when the value
// found is empty. Always labelled "Username".
std::optional<Copy> username(const VaultRecord& record);

// The selection after moving by `delta` from `selected` (-1: none), kept within the rows.
std::optional<int> moved(int selected, int delta, int count);

} // namespace QuickFindRules
