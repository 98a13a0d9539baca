/*
 * Sorts the vault's logins into ready-made lists: those that sign in through a given provider,
 * those idle for over a year and those that could use one-time codes. chosen() does the picking
 * for all three and returns pointers. members() copies what they point to and puts it in display
 * order, while lists() just counts and leaves out empty lists. key() and fromKey() turn a list
 * into text and back, so the two must change together.
 */
#include "core/logins/VaultSmartList.h"

#include "text/VaultL.h"

#include <QSet>
#include <algorithm>
#include <limits>

QString VaultSmartList::key() const
{
    switch (which) {
    case Case::signsInWith:
        // A list of this case must have its provider set, as it is read here unchecked. Google's
        // list gives "with:Google".
        return QLatin1String("with:") + rawValue(*provider);
    case Case::notUsed:
        return QStringLiteral("notUsed");
    case Case::canUseCodes:
        break;
    }
    return QStringLiteral("codes");
}

std::optional<VaultSmartList> VaultSmartList::fromKey(const QString& key)
{
    if (key == QLatin1String("notUsed"))
        return notUsed();
    if (key == QLatin1String("codes"))
        return canUseCodes();
    // Five is the length of "with:". The rest must be a provider's stored name, so "with:Google"
    // gives a list and "with:" followed by an unknown name gives none.
    if (key.startsWith(QLatin1String("with:")))
        if (const auto found = fromRaw<VaultSignInWith::Provider>(QStringView(key).sliced(5)))
            return signsInWith(*found);
    return std::nullopt;
}

QString VaultSmartList::title() const
{
    switch (which) {
    case Case::signsInWith:
        // The provider's name goes into both languages as it is stored, untranslated.
        return VaultL::t(QLatin1String("Sign in with ") + rawValue(*provider),
            QStringLiteral("تسجيل الدخول عبر ") + rawValue(*provider));
    case Case::notUsed:
        return VaultL::t(QStringLiteral("Not used in a year"), QStringLiteral("لم تُستخدم منذ سنة"));
    case Case::canUseCodes:
        break;
    }
    return VaultL::t(QStringLiteral("Could use one-time codes"), QStringLiteral("يمكنها استخدام رموز لمرة واحدة"));
}

QString VaultSmartList::symbol() const
{
    switch (which) {
    case Case::signsInWith:
        return QStringLiteral("person.badge.key");
    case Case::notUsed:
        return QStringLiteral("moon.zzz");
    case Case::canUseCodes:
        break;
    }
    return QStringLiteral("number.square");
}

// The members as pointers into `entries`: those not used, oldest use first; the others in the
// vault's order, for the caller to sort by title. Counting the sidebar's lists needs no copies.
std::vector<const VaultEntry*> VaultSmartList::chosen(const QList<VaultEntry>& entries, const LastUsed& lastUsed,
    const QList<VaultHealth::Finding>& findings, double now) const
{
    // Trashed entries and other kinds of record are dropped once here, for all three cases. The
    // pointers last as long as the caller's `entries` does.
    std::vector<const VaultEntry*> live;
    for (const VaultEntry& entry : entries)
        if (!entry.trashed && entry.record.kind == VaultRecord::Kind::login)
            live.push_back(&entry);

    std::vector<const VaultEntry*> out;
    switch (which) {
    case Case::notUsed: {
        std::vector<std::pair<double, const VaultEntry*>> idle;
        for (const VaultEntry* entry : live) {
            // Logins shared by someone else are left out of this list, though the other two can
            // hold them.
            if (entry->sharedBy)
                continue;
            const std::optional<double> used = lastUsed ? lastUsed(entry->id) : std::nullopt;
            // A change counts as use, so the later of the two times is taken. A login changed two
            // years ago but used last week isn't idle. With no known use, minus infinity lets the
            // change time win.
            const double last = std::max(entry->updated, used.value_or(-std::numeric_limits<double>::infinity()));
            if (now - last > yearOfDays)
                idle.emplace_back(last, entry);
        }
        // Compares the times alone; comparing whole pairs would order ties by memory address
        // instead of the vault's order.
        std::stable_sort(idle.begin(), idle.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [last, entry] : idle)
            out.push_back(entry);
        return out;
    }
    case Case::canUseCodes: {
        // The findings carry entries of their own, so their ids are gathered and looked up among
        // the live logins. A login named in several findings is thus listed once, and one since
        // trashed not at all.
        QSet<QUuid> listed;
        for (const VaultHealth::Finding& finding : findings)
            if (finding.problem == VaultHealth::Problem::noTwoStep)
                for (const VaultEntry& entry : finding.entries)
                    listed.insert(entry.id);
        for (const VaultEntry* entry : live)
            if (listed.contains(entry->id))
                out.push_back(entry);
        return out;
    }
    case Case::signsInWith:
        break;
    }
    // As VaultSignInWith::depending picks them.
    const QString name = rawValue(*provider);
    for (const VaultEntry* entry : live)
        if (entry->record.value(VaultSignInWith::label) == name)
            out.push_back(entry);
    return out;
}

QList<VaultEntry> VaultSmartList::members(const QList<VaultEntry>& entries, const LastUsed& lastUsed,
    const QList<VaultHealth::Finding>& findings, double now) const
{
    const std::vector<const VaultEntry*> picked = chosen(entries, lastUsed, findings, now);
    QList<VaultEntry> out;
    out.reserve(qsizetype(picked.size()));
    for (const VaultEntry* entry : picked)
        out.append(*entry);
    // Idle logins already stand oldest use first, which sorting by title would undo.
    return which == Case::notUsed ? out : VaultSignInWith::sortedByTitle(std::move(out));
}

QList<std::pair<VaultSmartList, int>> VaultSmartList::lists(
    const QList<VaultEntry>& entries, const LastUsed& lastUsed, const QList<VaultHealth::Finding>& findings, double now)
{
    QList<VaultSmartList> candidates;
    // The order of adding is the order shown: providers first, then idle logins, then one-time
    // codes.
    for (VaultSignInWith::Provider provider : allCases<VaultSignInWith::Provider>())
        candidates.append(signsInWith(provider));
    candidates.append(notUsed());
    candidates.append(canUseCodes());
    QList<std::pair<VaultSmartList, int>> out;
    for (const VaultSmartList& list : candidates) {
        // Counts through the same chosen() that members() uses, so the number agrees with the list
        // when both get the same arguments.
        const qsizetype count = qsizetype(list.chosen(entries, lastUsed, findings, now).size());
        if (count > 0)
            out.append({list, int(count)});
    }
    return out;
}
