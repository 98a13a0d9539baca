/*
 * Works out how to fold duplicate logins together and how to write titles, websites and user names
 * one way, returning the result as a plan without saving it. The plan first takes the groups of
 * duplicates, merges each and tidies the merged record. The entries left over are tidied one by
 * one and listed only if that changes something. Merging depends on the copies being in
 * newest-first order: the newest one is kept, and gaps in it are filled from the next newest.
 */
#include "health/VaultTidy.h"

#include "core/records/FieldLabels.h"
#include "core/sites/VaultBrands.h"
#include "text/VaultL.h"
#include "core/sites/VaultSites.h"
#include "health/VaultHealth.h"

#include <QCollator>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <utility>

namespace VaultTidy {

namespace {

// Wider than VaultHealth::isOwnLogin: every kind of record passes, so cards or notes can have
// their titles tidied. duplicates narrows the list to logins again.
bool takesPart(const VaultEntry& entry)
{
    return !entry.trashed && !entry.sharedBy;
}

qsizetype firstField(const VaultRecord& record, const QString& label)
{
    for (qsizetype i = 0; i < record.fields.size(); ++i)
        if (record.fields[i].label == label)
            return i;
    return -1;
}

// Looks at every field of the label, not just the first, because merge may already have added a
// second one with another value.
bool holds(const VaultRecord& record, const QString& label, const QString& value)
{
    return std::any_of(record.fields.begin(), record.fields.end(),
        [&](const VaultRecord::Field& field) { return field.label == label && field.value == value; });
}

// Text found anywhere inside the notes counts as present, so merging the same text twice adds it
// once.
void appendNotes(QString& notes, const QString& text)
{
    if (text.isEmpty() || notes.contains(text))
        return;
    notes = notes.isEmpty() ? text : notes + QStringLiteral("\n\n") + text;
}

// Runs of white space, tabs included, become one space and the ends are trimmed: "  My \t Bank "
// gives "My Bank".
QString collapsed(const QString& title)
{
    QStringList words;
    QString word;
    for (QChar c : title) {
        if (c.isSpace()) {
            if (!word.isEmpty())
                words.append(std::exchange(word, QString()));
        } else {
            word.append(c);
        }
    }
    if (!word.isEmpty())
        words.append(word);
    return words.join(QLatin1Char(' '));
}

bool hasAnyHistoryValue(const VaultRecord& record, const QString& value)
{
    return record.history
        && std::any_of(record.history->begin(), record.history->end(),
            [&](const VaultRecord::Past& past) { return past.value == value; });
}

// Appends without regard to order or length; merge sorts and cuts the history once all copies are
// in.
void addHistory(VaultRecord& record, VaultRecord::Past past)
{
    if (!record.history)
        record.history = QList<VaultRecord::Past> {};
    record.history->append(std::move(past));
}

} // namespace

QList<QList<VaultEntry>> duplicates(const QList<VaultEntry>& entries)
{
    QHash<QString, QList<VaultEntry>> byKey;
    QStringList order;
    for (const VaultEntry& entry : entries) {
        if (!VaultHealth::isOwnLogin(entry))
            continue;
        const QString key = VaultHealth::duplicateKey(entry.record);
        QList<VaultEntry>& group = byKey[key];
        group.append(entry);
        // The key is noted at the moment its group reaches two, so a login without a duplicate is
        // left out and a third copy does not list the group again.
        if (group.size() == 2)
            order.append(key);
    }
    QList<QList<VaultEntry>> groups;
    for (const QString& key : std::as_const(order)) {
        QList<VaultEntry> group = byKey.value(key);
        VaultEntry::sortNewestFirst(group);
        groups.append(std::move(group));
    }
    // Each group holds at least two entries, so front() exists, and it is the newest copy. The id
    // decides between equal titles, which keeps the order fixed although std::sort is not stable.
    std::sort(groups.begin(), groups.end(), [](const QList<VaultEntry>& a, const QList<VaultEntry>& b) {
        const QString ta = a.front().record.title.toLower();
        const QString tb = b.front().record.title.toLower();
        if (ta != tb)
            return ta < tb;
        return a.front().id.toString(QUuid::WithoutBraces).toUpper()
            < b.front().id.toString(QUuid::WithoutBraces).toUpper();
    });
    return groups;
}

// The group must not be empty, as the first copy is read without a check. The copies are sorted
// here again, so callers may pass them in any order.
Merged merge(const QList<VaultEntry>& group)
{
    QList<VaultEntry> copies = group;
    VaultEntry::sortNewestFirst(copies);
    Merged out {copies.front(), copies.front().record};
    VaultRecord& result = out.record;
    // User names are compared trimmed and in lower case, so "Ann " and "ann" count as the same and
    // leave no line in the notes.
    const QString keptUser = result.value(FieldLabels::username).value_or(QString()).trimmed().toLower();

    for (qsizetype c = 1; c < copies.size(); ++c) {
        const VaultEntry& other = copies[c];
        QStringList kept; // plain values that differ from the kept copy's, for the notes
        for (const VaultRecord::Field& field : other.record.fields) {
            if (field.value.isEmpty())
                continue;
            // A label the kept record lacks brings the whole field over, and an empty field takes
            // just the value. Only a label with a value on both sides goes on to the tests for a
            // conflict.
            const qsizetype at = firstField(result, field.label);
            if (at < 0) {
                result.fields.append(field);
                continue;
            }
            if (result.fields[at].value.isEmpty()) {
                result.fields[at].value = field.value;
                continue;
            }
            // The kept value stays; the other one must not vanish with the copy.
            if (holds(result, field.label, field.value) || field.label == FieldLabels::password)
                continue;
            if (field.label == FieldLabels::username && field.value.trimmed().toLower() == keptUser)
                continue;
            if (field.secret)
                result.fields.append(field);
            else
                kept.append(field.label + QStringLiteral(": ") + field.value);
        }

        const QString otherNotes = other.record.notes;
        if (!otherNotes.isEmpty() && !result.notes.contains(otherNotes))
            result.notes = result.notes.isEmpty() ? otherNotes : result.notes + QStringLiteral("\n\n") + otherNotes;
        // The lines are tested one by one, since appendNotes only looks for the joined block. With
        // "Phone: 1" already in the notes, the lines "Phone: 1" and "Phone: 2" add just the
        // second.
        QStringList fresh;
        for (const QString& line : std::as_const(kept))
            if (!result.notes.contains(line))
                fresh.append(line);
        appendNotes(result.notes, fresh.join(QLatin1Char('\n')));

        // Read again for each copy, after its fields were merged: if the kept record had no
        // password, it has just taken this copy's, which then must not enter the history as an old
        // one.
        const QString current = result.value(FieldLabels::password).value_or(QString());
        const QString otherPassword = other.record.value(FieldLabels::password).value_or(QString());
        if (!otherPassword.isEmpty() && otherPassword != current && !hasAnyHistoryValue(result, otherPassword))
            addHistory(result, VaultRecord::Past {otherPassword, other.updated});
        if (other.record.history) {
            // The newer copies have been through already, so a password found in several histories
            // keeps the date from the newest copy that lists it. The current password is left out.
            for (const VaultRecord::Past& past : *other.record.history) {
                const QString now = result.value(FieldLabels::password).value_or(QString());
                if (!hasAnyHistoryValue(result, past.value) && past.value != now)
                    addHistory(result, past);
            }
        }

        // The project comes from the newest copy that has one, while a favourite mark on any copy
        // is enough.
        if (!result.project)
            result.project = other.record.project;
        if (other.record.favourite.value_or(false))
            result.favourite = true;
    }
    // Sorting latest first has to come before the cut, so that the entries dropped at maxHistory
    // are the oldest ones.
    if (result.history) {
        std::stable_sort(result.history->begin(), result.history->end(),
            [](const VaultRecord::Past& a, const VaultRecord::Past& b) { return a.changed > b.changed; });
        if (result.history->size() > VaultRecord::maxHistory)
            result.history->resize(VaultRecord::maxHistory);
    }
    return out;
}

QString website(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return trimmed;
    const std::optional<QUrl> url = VaultSites::url(trimmed);
    if (!url)
        return trimmed;
    const std::optional<QString> host = VaultSites::host(trimmed);
    if (!host)
        return trimmed;
    // Any scheme other than http is written as https.
    const QString scheme
        = url->scheme().toLower() == QLatin1String("http") ? QStringLiteral("http") : QStringLiteral("https");
    // A path of just "/" becomes empty, so an address with and without the closing slash comes out
    // the same. The encoded form keeps escaped characters escaped.
    QString path = url->path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // QUrl gives -1 when the address names no port, and then none is written.
    const QString port = url->port() >= 0 ? QLatin1Char(':') + QString::number(url->port()) : QString();
    const QString query = url->hasQuery() ? QLatin1Char('?') + url->query(QUrl::FullyEncoded) : QString();
    return scheme + QStringLiteral("://") + *host + port + path + query;
}

// The tests run in order: an address used as a title gives way to the brand, some titles keep
// their letter case, and then all-capital and all-lower-case titles are rewritten. Mixed case is
// left as typed.
QString title(const VaultRecord& record)
{
    const QString title = collapsed(record.title);
    if (record.kind == VaultRecord::Kind::login) {
        const QString lower = title.toLower();
        // "example.com" counts as an address, but "St. Mary" does not because of its space.
        // Without a known brand the title goes on to the case rules below.
        const bool addressLike = title.isEmpty() || lower.startsWith(QLatin1String("http"))
            || lower.startsWith(QLatin1String("www."))
            || (!title.contains(QLatin1Char(' ')) && title.contains(QLatin1Char('.')) && VaultSites::url(title));
        if (addressLike) {
            if (std::optional<QString> brand = VaultBrands::brand(record))
                return *std::move(brand);
        }
    }
    if (title.isEmpty() || title.contains(QLatin1Char('_')) || record.kind == VaultRecord::Kind::secret
        || record.kind == VaultRecord::Kind::ssh)
        return title;
    QString letters;
    for (QChar c : title)
        if (c.isLetter())
            letters.append(c);
    if (letters.isEmpty())
        return title;
    // Only letters were collected, so digits and punctuation do not decide the case. Scripts
    // without case, such as Arabic, also enter this branch but come out unchanged, as lowering and
    // raising do nothing to them.
    if (letters == letters.toUpper()) {
        const QStringList words = title.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() == 1 && title.size() <= 5)
            return title;
        QSet<QString> shortCapitals;
        // Words of up to four capitals or digits are treated as abbreviations and stay in
        // capitals: "COUNCIL TAX" becomes "Council TAX", and "UK TAX OFFICE" becomes "UK TAX
        // office".
        for (const QString& word : words) {
            if (word.size() <= 4 && std::all_of(word.begin(), word.end(), [](QChar c) {
                    return (c.isLetter() && c.isUpper()) || c.isNumber();
                }))
                shortCapitals.insert(word.toLower());
        }
        QStringList out = title.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (QString& word : out)
            if (shortCapitals.contains(word))
                word = word.toUpper();
        // The first word may have been raised again just above, so it is lowered for the look-up
        // in the set.
        if (!out.isEmpty() && !shortCapitals.contains(out.front().toLower()) && !out.front().isEmpty())
            out.front()[0] = out.front().at(0).toUpper();
        return out.join(QLatin1Char(' '));
    }
    if (letters == letters.toLower()) {
        // A title with an @ stays in lower case like the address it may be, and one that starts
        // with a digit has no letter to raise.
        if (title.at(0).isLetter() && !title.contains(QLatin1Char('@'))) {
            QString out = title;
            out[0] = out.at(0).toUpper();
            return out;
        }
        return title;
    }
    return title;
}

// The title comes last, so that its brand look-up is given the record with the website already
// tidied. Only the first field of each label is changed.
VaultRecord tidied(const VaultRecord& record)
{
    VaultRecord out = record;
    if (const qsizetype at = firstField(out, FieldLabels::website); at >= 0)
        out.fields[at].value = website(out.fields[at].value);
    if (const qsizetype at = firstField(out, FieldLabels::username); at >= 0)
        out.fields[at].value = out.fields[at].value.trimmed();
    out.title = title(out);
    return out;
}

Plan plan(const QList<VaultEntry>& entries)
{
    QList<VaultEntry> taking;
    for (const VaultEntry& entry : entries)
        if (takesPart(entry))
            taking.append(entry);

    Plan plan;
    // Every id in a merge is remembered, kept copy included, so that no entry is both merged and
    // renamed; the two saves would overwrite each other.
    QSet<QUuid> merged;
    for (const QList<VaultEntry>& group : duplicates(taking)) {
        const Merged m = merge(group);
        Merge item;
        item.keep = m.keep;
        for (const VaultEntry& entry : group)
            if (entry.id != m.keep.id)
                item.others.append(entry);
        item.record = tidied(m.record);
        const QString user = m.record.value(FieldLabels::username).value_or(QString());
        const QString userPart = user.isEmpty() ? QString() : VaultL::dot() + user;
        const qsizetype n = group.size();
        const QString english
            = QStringLiteral("%1 copies of %2%3 become one").arg(QString::number(n), item.record.title, userPart);
        const QString arabic = VaultL::count(n, QStringLiteral("copy"), QStringLiteral("copies"),
                                   VaultL::ArabicCount {QString::fromUtf8("نسخة واحدة"), QString::fromUtf8("نسختان"),
                                       QString::fromUtf8("نسخ"), QString::fromUtf8("نسخة")})
            + QString::fromUtf8(" من ") + item.record.title + userPart + QString::fromUtf8(" تصبح واحدة");
        item.line = VaultL::t(english, arabic);
        merged.insert(item.keep.id);
        for (const VaultEntry& other : std::as_const(item.others))
            merged.insert(other.id);
        plan.merges.append(std::move(item));
    }

    for (const VaultEntry& entry : std::as_const(taking)) {
        if (merged.contains(entry.id))
            continue;
        VaultRecord record = tidied(entry.record);
        // Entries that are tidy already stay out of the plan, so an empty plan means there is
        // nothing to offer.
        if (record == entry.record)
            continue;
        QStringList changes;
        if (record.title != entry.record.title)
            changes << QStringLiteral("\u201C%1\u201D \u2192 \u201C%2\u201D").arg(entry.record.title, record.title);
        const std::optional<QString> site = record.value(FieldLabels::website);
        if (site != entry.record.value(FieldLabels::website))
            changes << VaultL::t(QStringLiteral("website ") + site.value_or(QString()),
                QString::fromUtf8("الموقع ") + site.value_or(QString()));
        if (record.value(FieldLabels::username) != entry.record.value(FieldLabels::username))
            changes << VaultL::t(
                QStringLiteral("username without extra spaces"), QString::fromUtf8("اسم المستخدم بلا مسافات زائدة"));
        plan.renames.append(
            Rename {entry, std::move(record), changes.join(VaultL::t(QStringLiteral(", "), QString::fromUtf8("، ")))});
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Sorted by the new title, not the old one; entries with equal titles keep the order they came
    // in.
    std::stable_sort(plan.renames.begin(), plan.renames.end(),
        [&](const Rename& a, const Rename& b) { return collator.compare(a.record.title, b.record.title) < 0; });
    return plan;
}

} // namespace VaultTidy
