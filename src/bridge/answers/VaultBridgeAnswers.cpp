/*
 * Answers the bridge's text commands from a list of vault entries passed in with the time.
 * answer() picks the branch by tool name: list, fields, get, otp, logins and env finish here with
 * text, while file, drive-token and grant come back marked with the step still to do. Two lookups
 * find an item by name: loose() takes the first match, find() refuses to choose between several.
 * named() and getGivesSecret() repeat those lookups, so a change to how a command finds its item
 * must be made there too. The only state is the kept Listing.
 */
#include "bridge/answers/VaultBridgeAnswers.h"

#include "core/apikeys/VaultKeys.h"
#include "core/logins/VaultOTP.h"
#include "core/logins/VaultSaveLogin.h"
#include "core/records/VaultText.h"
#include "text/VaultTime.h"

#include <QDateTime>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace VaultBridgeAnswers {

namespace {

// Leaves trashed entries out, and files too unless asked for, so a file's title cannot match a
// command that reads fields.
QList<VaultEntry> live(const QList<VaultEntry>& entries, bool files)
{
    QList<VaultEntry> out;
    for (const VaultEntry& entry : entries) {
        if (!entry.trashed && (files || !entry.isFile()))
            out.append(entry);
    }
    return out;
}

QString trimBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// "get" and "otp": the first exact title, else the first that contains the name; several are no error.
std::optional<VaultEntry> loose(const QString& name, const QList<VaultEntry>& entries)
{
    const QString wanted = VaultText::searchable(name);
    const QList<VaultEntry> candidates = live(entries, false);
    for (const VaultEntry& entry : candidates) {
        if (VaultText::searchable(entry.record.title) == wanted)
            return entry;
    }
    // A second pass, so that an exact title anywhere in the list wins: with "Mail work" before
    // "Mail", the name "Mail" gives the second.
    for (const VaultEntry& entry : candidates) {
        if (VaultText::searchable(entry.record.title).contains(wanted))
            return entry;
    }
    return std::nullopt;
}

std::optional<VaultRecord::Field> fieldByLabel(const VaultRecord& record, const QString& label)
{
    const QString wanted = label.toLower();
    for (const VaultRecord::Field& field : record.fields) {
        if (field.label.toLower() == wanted)
            return field;
    }
    return std::nullopt;
}

Answer get(const QStringList& args, const QList<VaultEntry>& entries, double now)
{
    const auto entry = args.isEmpty() ? std::nullopt : loose(args.first(), entries);
    if (!entry)
        return Answer::fail(QStringLiteral("Nothing called that in your Rariv."));
    // Asked before the label lookup below, so this label gives the code of the moment and not a
    // stored field's value.
    if (namesTheCode(args)) {
        const auto otp = VaultOTP::of(entry->record);
        if (!otp)
            return Answer::fail(QStringLiteral("No one-time codes are set up for that."));
        return Answer::ok(otp->code(now));
    }
    if (args.size() >= 2) {
        if (const auto field = fieldByLabel(entry->record, args.at(1)))
            return Answer::ok(field->value);
        return Answer::fail(QStringLiteral("That has no such field."));
    }
    for (const VaultRecord::Field& field : entry->record.fields) {
        if (field.secret && !field.value.isEmpty() && field.label != VaultOTP::oneTimeCode)
            return Answer::ok(field.value);
    }
    return Answer::fail(QStringLiteral("That has no such field."));
}

QString codeOf(const VaultRecord& record, double now)
{
    const auto otp = VaultOTP::of(record);
    return otp ? otp->code(now) : QString();
}

// Gives the matches as one line of JSON text, an array of objects with the same four keys: a
// missing username, password or code becomes an empty string, and no match gives [].
Answer logins(const QStringList& args, const QList<VaultEntry>& entries, double now)
{
    if (args.isEmpty())
        return Answer::fail(QStringLiteral("Say which site."));
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const VaultEntry& entry : VaultSaveLogin::logins(live(entries, false), args.first().toLower(), true)) {
        const VaultRecord& r = entry.record;
        array.push_back({{"title", r.title.toStdString()},
            {"username", r.value(QStringLiteral("Username")).value_or(QString()).toStdString()},
            {"password", r.value(QStringLiteral("Password")).value_or(QString()).toStdString()},
            {"code", codeOf(r, now).toStdString()}});
    }
    return Answer::ok(QString::fromStdString(array.dump()));
}

Answer env(const QStringList& args, const QList<VaultEntry>& entries)
{
    if (args.isEmpty())
        return Answer::fail(QStringLiteral("Say which project."));
    const QString project = args.first().toLower();
    QList<VaultEntry> keys;
    // The project must match whole, ignoring case: "Shop" finds the keys of "shop" but not those
    // of "shop-test".
    for (const VaultEntry& entry : live(entries, false)) {
        if (entry.record.kind == VaultRecord::Kind::secret && entry.record.project
            && entry.record.project->toLower() == project)
            keys.append(entry);
    }
    if (keys.isEmpty())
        return Answer::fail(QStringLiteral("No keys in a project called ") + args.first() + QLatin1Char('.'));
    return Answer::ok(VaultKeys::dotenv(keys));
}

} // namespace

// Trashed entries are dropped before counting, so they cannot make a name ambiguous. Exact titles
// are counted first, and titles that merely contain the name only when no exact one exists. With
// "Visa" and "Visa old", the name "Visa" gives one and "Vis" gives several.
Found find(const QString& name, const QList<VaultEntry>& entries, const std::function<bool(const VaultEntry&)>& where)
{
    const QString wanted = trimBlanks(VaultText::searchable(name));
    // Every title contains an empty text, so a blank name would otherwise match them all.
    if (wanted.isEmpty())
        return {};
    QList<VaultEntry> candidates;
    for (const VaultEntry& entry : entries) {
        if (!entry.trashed && (!where || where(entry)))
            candidates.append(entry);
    }
    auto pick = [](const QList<VaultEntry>& matches) -> std::optional<Found> {
        if (matches.size() == 1)
            return Found {Found::Case::one, matches.first()};
        if (matches.size() > 1)
            return Found {Found::Case::several, std::nullopt};
        return std::nullopt;
    };
    QList<VaultEntry> exact;
    QList<VaultEntry> containing;
    for (const VaultEntry& entry : candidates) {
        const QString title = VaultText::searchable(entry.record.title);
        if (title == wanted)
            exact.append(entry);
        else if (title.contains(wanted))
            containing.append(entry);
    }
    if (auto found = pick(exact))
        return *found;
    if (auto found = pick(containing))
        return *found;
    return {};
}

// Tells by title which item a command would use, through the same lookups and filters as answer().
// An ambiguous name comes back from find() without an entry and so counts as none here.
Named named(const QString& tool, const QStringList& args, const QList<VaultEntry>& entries)
{
    const auto held = [](const std::optional<VaultEntry>& entry) {
        return entry ? Named {Named::Case::held, entry->record.title} : Named {Named::Case::none, {}};
    };
    const QString first = args.value(0);
    if (tool == QLatin1String("get") || tool == QLatin1String("otp"))
        return held(args.isEmpty() ? std::nullopt : loose(first, entries));
    if (tool == QLatin1String("fields"))
        return held(find(first, live(entries, false),
            [](const VaultEntry& e) { return e.record.kind == VaultRecord::Kind::identity; }).entry);
    if (tool == QLatin1String("file"))
        return held(find(first, live(entries, true), [](const VaultEntry& e) { return e.isFile(); }).entry);
    return {};
}

// Keeps a text within its column: rows are split by tabs and line feeds, so a title of "Tax", a
// tab and "2020" must become "Tax 2020".
QString oneLine(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('\t'), QLatin1Char(' '));
    out.replace(QLatin1Char('\r'), QLatin1Char(' '));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

QString isoDate(double seconds)
{
    // The quoted Z is plain text in the format, so the time must be turned to UTC first for it to
    // be true.
    return VaultTime::toDateTime(seconds).toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

// A file gives four columns: title, "file", size and time. Anything else gives title and kind,
// with the project as a third column only where there is one.
QString row(const VaultEntry& entry)
{
    const VaultRecord& r = entry.record;
    if (entry.isFile()) {
        const qint64 size = r.file ? r.file->size : entry.size;
        return oneLine(r.title) + QStringLiteral("\tfile\t") + QString::number(size) + QLatin1Char('\t')
            + isoDate(entry.updated);
    }
    QString out = oneLine(r.title) + QLatin1Char('\t') + VaultRecord::name(r.kind);
    if (r.project)
        out += QLatin1Char('\t') + oneLine(*r.project);
    return out;
}

QString list(const QList<VaultEntry>& entries, const QStringList& words)
{
    QStringList folded;
    for (const QString& word : words)
        folded.append(VaultText::searchable(word));
    const auto matches = [&folded](const VaultEntry& entry) {
        // Without words every item is listed, and no item's text needs folding.
        if (folded.isEmpty())
            return true;
        const QString haystack
            = VaultText::searchable(entry.record.title + QLatin1Char(' ') + entry.record.project.value_or(QString())
                + QLatin1Char(' ') + VaultKeys::provider(entry.record).value_or(QString()));
        // Each word must occur somewhere, but not all in one place: "git" and "work" find a title
        // with "git" in a project called "work".
        return std::all_of(folded.cbegin(), folded.cend(), [&](const QString& w) { return haystack.contains(w); });
    };
    QStringList rows;
    for (const VaultEntry& entry : entries)
        if (!entry.trashed && matches(entry))
            rows.append(row(entry));
    // Sorted as built rows by code unit, so "Zoo" comes before "apple".
    std::sort(rows.begin(), rows.end());
    return rows.join(QLatin1Char('\n'));
}

// Gives a line of label, tab and value for each label of idFieldLabels that has a field not marked
// secret, in that list's order and not the record's. Labels must match exactly; one without such a
// field gets no line.
std::optional<QString> idFields(const VaultRecord& record)
{
    if (record.kind != VaultRecord::Kind::identity)
        return std::nullopt;
    QStringList lines;
    for (const QString& label : idFieldLabels) {
        for (const VaultRecord::Field& field : record.fields) {
            if (field.label == label && !field.secret) {
                lines.append(label + QLatin1Char('\t') + oneLine(field.value));
                break;
            }
        }
    }
    return lines.join(QLatin1Char('\n'));
}

bool namesTheCode(const QStringList& args)
{
    return args.size() >= 2 && args.at(1).compare(VaultOTP::oneTimeCode, Qt::CaseInsensitive) == 0;
}

// Follows get() step by step, so the item and field judged are those it would give. Without a
// label the answer is yes, as get() then picks from secret fields only; an unknown item or label
// is no, as get() gives just an error.
bool getGivesSecret(const QStringList& args, const QList<VaultEntry>& entries)
{
    if (args.isEmpty())
        return false;
    const auto entry = loose(args.first(), entries);
    if (!entry)
        return false;
    // A code is a secret whatever its field's mark says.
    if (args.size() < 2 || namesTheCode(args))
        return true;
    const auto field = fieldByLabel(entry->record, args.at(1));
    return field && field->secret;
}

QString Listing::of(const QList<VaultEntry>& entries, const QStringList& words)
{
    // isSharedWith() compares storage, not elements, so its cost does not grow with the entries;
    // equal items in a storage of their own are listed again. The same words in another order also
    // miss.
    if (m_kept && m_entries.isSharedWith(entries) && m_words == words)
        return m_text;
    m_text = list(entries, words);
    // Holding a share keeps the storage alive and makes a later write through another holder
    // detach, so a storage match means unchanged entries.
    m_entries = entries;
    m_words = words;
    m_kept = true;
    return m_text;
}

// Lets go of the entries as well as the text, since the kept share would otherwise hold them in
// memory after others dropped them.
void Listing::forget()
{
    m_entries = {};
    m_words = {};
    m_text = {};
    m_kept = false;
}

Listing& kept()
{
    static Listing listing;
    return listing;
}

Answer answer(
    const QString& tool, const QStringList& args, const QList<VaultEntry>& entries, double now, Listing* listing)
{
    const QString first = args.value(0);
    if (tool == QLatin1String("list"))
        return Answer::ok(listing ? listing->of(entries, args) : list(entries, args));
    if (tool == QLatin1String("fields")) {
        const Found found = find(first, live(entries, false),
            [](const VaultEntry& e) { return e.record.kind == VaultRecord::Kind::identity; });
        if (found.kind == Found::Case::none)
            return Answer::fail(QStringLiteral("No ID document called that in your Rariv."));
        if (found.kind == Found::Case::several)
            return Answer::fail(QStringLiteral("More than one ID document is called that. Say its full title."));
        // find() let only identity records through, so idFields() has a value here; the text is
        // empty when the record has none of the listed fields.
        return Answer::ok(idFields(found.entry->record).value_or(QString()));
    }
    if (tool == QLatin1String("file")) {
        const Found found = find(first, live(entries, true), [](const VaultEntry& e) { return e.isFile(); });
        if (found.kind == Found::Case::none)
            return Answer::fail(QStringLiteral("No file called that in your Rariv."));
        if (found.kind == Found::Case::several)
            return Answer::fail(QStringLiteral("More than one file is called that. Say its full title."));
        // Only the entry is named here; the file's contents are not read.
        Answer deferred;
        deferred.defer = Answer::Defer::file;
        deferred.entry = found.entry;
        return deferred;
    }
    if (tool == QLatin1String("drive-token")) {
        const auto provider = args.isEmpty() ? std::nullopt : fromRaw<DriveProvider>(first);
        if (!provider)
            return Answer::fail(QStringLiteral("Say which drive: google, microsoft or dropbox."));
        Answer deferred;
        deferred.defer = Answer::Defer::driveToken;
        deferred.provider = provider;
        return deferred;
    }
    if (tool == QLatin1String("get"))
        return get(args, entries, now);
    if (tool == QLatin1String("otp")) {
        // A missing item and an item without codes get the same reply.
        const auto entry = args.isEmpty() ? std::nullopt : loose(first, entries);
        const auto otp = entry ? VaultOTP::of(entry->record) : std::nullopt;
        if (!otp)
            return Answer::fail(QStringLiteral("No one-time codes are set up for that."));
        return Answer::ok(otp->code(now));
    }
    if (tool == QLatin1String("logins"))
        return logins(args, entries, now);
    if (tool == QLatin1String("grant")) {
        if (first != QLatin1String("git") || args.isEmpty())
            return Answer::fail(QStringLiteral("Only the git space can be granted this way."));
        Answer deferred;
        deferred.defer = Answer::Defer::grant;
        return deferred;
    }
    if (tool == QLatin1String("env"))
        return env(args, entries);
    return Answer::fail(QStringLiteral("Unknown command."));
}

} // namespace VaultBridgeAnswers
