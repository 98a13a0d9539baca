/*
 * Works out what quick find lists, which row is selected and what a key copies, without keeping
 * any state of its own. A search runs from filter() through haystack() and rank(): the words and
 * the item's text both pass through VaultText, so a plain contains() can compare them. The copy
 * rules read one record and give back a value with its label, or nothing.
 */
#include "fill/reach/QuickFindRules.h"

#include "core/logins/VaultOTP.h"
#include "core/records/VaultText.h"

#include <algorithm>

namespace QuickFindRules {

QString haystack(const VaultEntry& entry)
{
    const VaultRecord& r = entry.record;
    QStringList parts {r.title, r.project.value_or(QString()), r.provider().value_or(QString())};
    for (const VaultRecord::Field& field : r.fields)
        if (!field.secret)
            parts.append(field.value);
    return VaultText::searchable(parts.join(u' '));
}

QList<VaultEntry> filter(const QList<VaultEntry>& entries, const QString& search)
{
    const QStringList words = VaultText::searchWords(search);
    QList<VaultEntry> found;
    for (const VaultEntry& entry : entries) {
        if (entry.trashed || entry.isFile())
            continue;
        // An empty search skips building the text: all_of over no words is true, so every item
        // that passed the check above is listed.
        const QString hay = words.isEmpty() ? QString() : haystack(entry);
        if (std::all_of(words.begin(), words.end(), [&](const QString& w) { return hay.contains(w); }))
            found.append(entry);
    }
    // Ranking comes before the cut, so a favourite that stands 31st in the vault still gets a row.
    rank(found);
    if (found.size() > mostRows)
        found.resize(mostRows);
    return found;
}

void rank(QList<VaultEntry>& entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const VaultEntry& a, const VaultEntry& b) {
        const bool fa = a.record.favourite.value_or(false), fb = b.record.favourite.value_or(false);
        if (fa != fb)
            return fa;
        return a.updated > b.updated;
    });
}

Return onReturn(bool shift, bool alt, bool ctrl, bool hasTarget, bool hasChosen)
{
    if (shift)
        return Return::copyUsername;
    if (alt)
        return Return::copyCode;
    if (hasTarget && !ctrl && hasChosen)
        return Return::fill;
    return Return::copyMain;
}

std::optional<Copy> mainSecret(const VaultRecord& record)
{
    for (const VaultRecord::Field& f : record.fields)
        if (f.secret && !f.value.isEmpty() && f.label != VaultOTP::oneTimeCode)
            return Copy {f.value, f.label};
    for (const VaultRecord::Field& f : record.fields)
        if (!f.value.isEmpty())
            return Copy {f.value, f.label};
    return std::nullopt;
}

std::optional<Copy> username(const VaultRecord& record)
{
    std::optional<QString> value = record.value(QStringLiteral("Username"));
    if (!value)
        value = record.value(QStringLiteral("Full name"));
    if (!value || value->isEmpty())
        return mainSecret(record);
    return Copy {*value, QStringLiteral("Username")};
}

// With 30 rows, 29 moved by 1 stays 29, and -1 moved by 1 gives 0. No rows must return early,
// since std::clamp needs its upper bound not below the lower.
std::optional<int> moved(int selected, int delta, int count)
{
    if (count <= 0)
        return std::nullopt;
    return std::clamp(selected + delta, 0, count - 1);
}

} // namespace QuickFindRules
