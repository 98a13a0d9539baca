/*
 * Turns vault entries into JSON for the maker's apps, finds one entry by id or name, and works out
 * an edit or a new secret on a copy of a record. An item view starts from the summary that the
 * list also uses, then adds fields and notes, with values left out where a field or the notes
 * count as secret. An edit is read from JSON by fromJson and then judged by apply, which hands
 * back the changed copy with its lines; storing that copy is left to the caller. Refusals are
 * thrown as Problem, while a lookup or text that yields nothing gives an empty result. No call
 * depends on an earlier one.
 */
#include "bridge/commands/inline/VaultInline.h"

#include "core/logins/VaultOTP.h"
#include "core/records/FieldLabels.h"
#include "core/records/VaultJson.h"
#include "core/records/VaultText.h"
#include "core/sites/VaultSites.h"
#include "text/VaultTime.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace VaultInline {

namespace {

constexpr qsizetype maxTitle = 200;
constexpr qsizetype maxValue = 2000;
constexpr qsizetype maxNewLabel = 60;
constexpr qsizetype maxNotes = 20000;
constexpr double maxMagnitude = 100000;


std::string utf8(const QString& text)
{
    return text.toStdString();
}

// The bare lower-case form passes readsAsUuid, so an app can hand an id from a view straight back
// to find.
QString idText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toLower();
}

// Blanks and line breaks at both ends.
QString trimmed(const QString& text)
{
    return text.trimmed();
}

// QUuid itself also reads other spellings, such as one in braces. The pattern admits only the bare
// 36-character form, so other text is treated as a name.
bool readsAsUuid(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return form.match(text).hasMatch();
}

} // namespace

// Counts the steps from one cluster boundary to the next. The finder starts at position 0, which
// is not counted: "ab" has boundaries at 1 and 2 and gives 2, and empty text gives 0.
qsizetype characters(const QString& text)
{
    qsizetype count = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// --- Views ---

namespace {

// A login's address as typed in it; none for other items and an empty one.
std::optional<QString> loginAddress(const VaultRecord& record)
{
    if (record.kind != VaultRecord::Kind::login)
        return std::nullopt;
    std::optional<QString> value = record.value(QStringLiteral("Website"));
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<QString> website(const VaultRecord& record)
{
    const std::optional<QString> value = loginAddress(record);
    if (!value)
        return std::nullopt;
    return VaultSites::site(*value);
}

bool isSecret(const VaultRecord::Field& field)
{
    return field.secret || field.label == VaultOTP::oneTimeCode;
}

std::optional<QString> tail(const VaultRecord::Field& field)
{
    if (!field.secret || !tailLabels.contains(field.label))
        return std::nullopt;
    QString kept;
    for (const QChar c : field.value) {
        if (c.isLetterOrNumber())
            kept.append(c);
    }
    // Counted after spaces and dashes are dropped, so the four shown are never more than half of
    // the number. "1234 5678" keeps eight and gives "5678"; "123-4567" keeps seven and gives none.
    if (kept.size() <= 7)
        return std::nullopt;
    return kept.right(4);
}

bool notesAreSecret(const VaultRecord& record)
{
    return record.kind == VaultRecord::Kind::note || record.kind == VaultRecord::Kind::recovery;
}

std::optional<QUrl> loginPage(const VaultRecord& record)
{
    const std::optional<QString> value = loginAddress(record);
    if (!value)
        return std::nullopt;
    std::optional<QUrl> address = VaultSites::url(*value);
    // A host without a dot, such as "localhost", gives no page.
    if (!address || !address->host().contains(QLatin1Char('.')))
        return std::nullopt;
    // This has to come before the scheme check below, or an http address would be refused there
    // instead of being raised to https.
    if (address->scheme() == QLatin1String("http"))
        address->setScheme(QStringLiteral("https"));
    if (address->scheme() != QLatin1String("https"))
        return std::nullopt;
    return address;
}

View summary(const VaultEntry& entry)
{
    const VaultRecord& record = entry.record;
    View view = View::object();
    view["id"] = utf8(idText(entry.id));
    view["title"] = utf8(record.title);
    view["kind"] = utf8(rawValue(record.kind));
    view["kindName"] = utf8(VaultRecord::name(record.kind));
    view["version"] = entry.version;
    view["updated"] = utf8(VaultBridgeAnswers::isoDate(entry.updated));
    // The key is left out when there is no site, so a reader must test for it rather than expect
    // an empty string.
    if (const std::optional<QString> site = website(record))
        view["site"] = utf8(*site);
    // The record's own file details win; the entry's size stands in when the record carries none.
    if (record.kind == VaultRecord::Kind::file)
        view["size"] = record.file ? record.file->size : entry.size;
    return view;
}

View item(const VaultEntry& entry)
{
    const VaultRecord& record = entry.record;
    View view = summary(entry);
    View fields = View::array();
    for (const VaultRecord::Field& field : record.fields) {
        const bool secret = isSecret(field);
        // The "empty" flag is sent for secret fields too, so an app can tell a blank secret from a
        // filled one without seeing it.
        View one = {{"label", utf8(field.label)}, {"secret", secret}, {"empty", field.value.isEmpty()}};
        // The value is written in this branch alone. A one-time code without the secret mark still
        // lands in the other branch, and gets no tail because tail asks for the mark.
        if (!secret)
            one["value"] = utf8(field.value);
        else if (const std::optional<QString> end = tail(field))
            one["tail"] = utf8(*end);
        fields.push_back(std::move(one));
    }
    view["fields"] = std::move(fields);
    // The keys differ by kind: a secret note gives "notesSecret" and "hasNotes" and has no "notes"
    // key at all.
    if (notesAreSecret(record)) {
        view["notesSecret"] = true;
        view["hasNotes"] = !record.notes.isEmpty();
    } else {
        view["notes"] = utf8(record.notes);
    }
    view["hasCode"] = VaultOTP::of(record).has_value();
    view["favourite"] = record.favourite.value_or(false);
    const std::optional<QString> password = record.value(FieldLabels::password);
    view["canSignIn"] = loginPage(record).has_value() && password && !password->isEmpty();
    return view;
}

View items(const QList<VaultEntry>& entries, const QStringList& words)
{
    // The words go through the same folding as the text they are sought in; folding only one side
    // would lose matches.
    QStringList folded;
    for (const QString& word : words)
        folded.append(VaultText::searchable(word));
    // Points into the caller's list, which stays unchanged during the call, so entries are not
    // copied for the sort.
    QList<std::pair<QString, const VaultEntry*>> kept;
    for (const VaultEntry& entry : entries) {
        if (entry.trashed)
            continue;
        const VaultRecord& record = entry.record;
        const QString haystack = VaultText::searchable(record.title + QLatin1Char(' ') + record.project.value_or(QString())
            + QLatin1Char(' ') + website(record).value_or(QString()));
        // Each word may match anywhere, even inside a longer word, and in a different part than
        // the others. With no words all_of is true, which is how the full list comes out.
        const bool matches
            = std::all_of(folded.begin(), folded.end(), [&](const QString& word) { return haystack.contains(word); });
        if (matches)
            kept.append({record.title.toLower(), &entry});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    View list = View::array();
    for (const auto& [title, entry] : kept)
        list.push_back(summary(*entry));
    return list;
}

View changes(const QList<VaultEntry>& entries, std::optional<double> since, double now)
{
    View changed = View::array();
    int count = 0;
    for (const VaultEntry& entry : entries) {
        // Counted before the filter below, so unchanged entries are included. When an entry
        // disappears from the list altogether, no row tells of it, but this number drops.
        if (!entry.trashed)
            ++count;
        // The trash time is compared as well: with since 100, an entry updated at 90 and trashed
        // at 120 is reported. Both comparisons are strict, so a time of exactly 100 is not.
        const bool isChanged = !since || entry.updated > *since || (entry.trashed && *entry.trashed > *since);
        if (!isChanged)
            continue;
        // Every inner pair begins with a string, which makes nlohmann build an object from the
        // braces. A pair with another first element would turn the row into an array.
        changed.push_back({{"id", utf8(idText(entry.id))}, {"version", entry.version},
            {"updated", utf8(VaultBridgeAnswers::isoDate(entry.updated))}, {"trashed", entry.trashed.has_value()}});
    }
    return {{"items", std::move(changed)}, {"count", count}, {"now", utf8(VaultBridgeAnswers::isoDate(now))}};
}

VaultBridgeAnswers::Found find(const QString& name, const QList<VaultEntry>& entries)
{
    using Found = VaultBridgeAnswers::Found;
    // Text shaped like an id is looked up as an id only. When no entry matches, the search ends
    // here and does not go on to names.
    if (readsAsUuid(name)) {
        const QUuid id(name);
        for (const VaultEntry& entry : entries) {
            if (entry.id == id && !entry.trashed)
                return {Found::Case::one, entry};
        }
        return {};
    }
    return VaultBridgeAnswers::find(name, entries, nullptr);
}

std::optional<double> date(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    if (!form.match(*text).hasMatch())
        return std::nullopt;
    // The pattern checks only the shape; a date such as 2025-02-30 fits it and is turned away by
    // the validity test.
    const QDateTime when = QDateTime::fromString(*text, Qt::ISODate);
    if (!when.isValid())
        return std::nullopt;
    return VaultTime::fromDateTime(when);
}

// --- Edits ---

Edit Edit::fromJson(const QString& json)
{
    const QByteArray bytes = json.toUtf8();
    // The last argument switches parse exceptions off, so bad text comes back as a discarded value
    // and is reported as a Problem. The ordered type keeps the fields in the order they were sent.
    const nlohmann::ordered_json change = nlohmann::ordered_json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    if (change.is_discarded() || !change.is_object())
        throw Problem(QStringLiteral("That change wasn't understood."));
    auto text = [&](const char* key) { return VaultJson::textAt(change, key); };
    Edit edit;
    edit.title = text("title");
    edit.notes = text("notes");
    if (const auto found = change.find("fields"); found != change.end() && found->is_object()) {
        QList<std::pair<QString, QString>> fields;
        bool allText = true;
        // One value that is not a string drops the whole "fields" part, never just that entry;
        // title and notes are still taken.
        for (const auto& [label, value] : found->items()) {
            if (!value.is_string()) {
                allText = false;
                break;
            }
            fields.append({QString::fromStdString(label), QString::fromStdString(value.get<std::string>())});
        }
        if (allText)
            edit.fields = std::move(fields);
    }
    return edit;
}

// Substrings cast a wide net: "Keyboard" counts because it holds "key".
bool looksSecret(const QString& label)
{
    static const QStringList words {QStringLiteral("password"), QStringLiteral("pin"), QStringLiteral("passcode"),
        QStringLiteral("secret"), QStringLiteral("token"), QStringLiteral("key"), QStringLiteral("cvv"),
        QStringLiteral("cvc"), QStringLiteral("security code"), QStringLiteral("recovery code"), QStringLiteral("seed"),
        QStringLiteral("phrase")};
    const QString lower = label.toLower();
    return std::any_of(words.begin(), words.end(), [&](const QString& word) { return lower.contains(word); });
}

std::pair<VaultRecord, QList<Line>> apply(const Edit& edit, const VaultRecord& record)
{
    VaultRecord changed = record;
    QList<Line> lines;

    if (edit.title) {
        const QString title = trimmed(*edit.title);
        // Compared before the limits, so resending a stored title is no change and isn't refused,
        // even when it is over the limit.
        if (title != record.title) {
            if (title.isEmpty() || characters(title) > maxTitle)
                throw Problem(QStringLiteral("A title can't be empty or that long."));
            changed.title = title;
            lines.append({QStringLiteral("Title"), record.title, title});
        }
    }

    QList<std::pair<QString, QString>> pairs = edit.fields;
    // Stability matters for labels that differ only in case: they keep the app's order, and the
    // later value wins.
    std::stable_sort(
        pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first.toLower() < b.first.toLower(); });
    for (const auto& [label, value] : pairs) {
        if (characters(value) > maxValue)
            throw Problem(QStringLiteral("That's too long for ") + label + QLatin1Char('.'));
        const QString lower = label.toLower();
        // Searches the copy, so it also finds a field added earlier in this loop. New pairs
        // "Email" = a and "email" = b make one field "Email" holding b, with two lines: empty to
        // a, then a to b.
        auto field = std::find_if(changed.fields.begin(), changed.fields.end(),
            [&](const VaultRecord::Field& f) { return f.label.toLower() == lower; });
        if (field != changed.fields.end()) {
            // Tested before the values are compared, so even resending the current value is
            // refused and reveals nothing about it.
            if (field->secret || field->label == VaultOTP::oneTimeCode)
                throw Problem(field->label + QStringLiteral(" is secret. Change it in Rariv."));
            if (field->value != value) {
                lines.append({field->label, field->value, value});
                field->value = value;
            }
            continue;
        }
        const QString newLabel = trimmed(label);
        // Such a new field is skipped without a refusal. If nothing else changed, the edit ends in
        // "Nothing to change." below.
        if (newLabel.isEmpty() || characters(newLabel) > maxNewLabel || value.isEmpty())
            continue;
        // Only new labels are judged by their wording; an existing field goes by its own mark
        // above.
        if (looksSecret(newLabel) || newLabel == VaultOTP::oneTimeCode)
            throw Problem(newLabel + QStringLiteral(" sounds secret. Add it in Rariv."));
        changed.fields.append(VaultRecord::Field(newLabel, value, false));
        lines.append({newLabel, QString(), value});
    }

    if (edit.notes && *edit.notes != record.notes) {
        if (notesAreSecret(record))
            throw Problem(QStringLiteral("This note is secret. Change it in Rariv."));
        if (characters(*edit.notes) > maxNotes)
            throw Problem(QStringLiteral("Those notes are too long."));
        changed.notes = *edit.notes;
        lines.append({QStringLiteral("Notes"), record.notes, *edit.notes});
    }

    // A returned change therefore has at least one line to confirm.
    if (lines.isEmpty())
        throw Problem(QStringLiteral("Nothing to change."));
    return {std::move(changed), std::move(lines)};
}

VaultRecord setSecret(const QString& value, const QString& label, const VaultRecord& record, double at)
{
    const QString lower = label.toLower();
    const auto field = std::find_if(record.fields.begin(), record.fields.end(),
        [&](const VaultRecord::Field& f) { return f.label.toLower() == lower; });
    if (field == record.fields.end() || !field->secret)
        throw Problem(QStringLiteral("That item has no secret called ") + label + QLatin1Char('.'));
    // The only path that uses `at`; other secrets are simply replaced in the copy.
    if (field->label == FieldLabels::password)
        return VaultSites::withPassword(record, value, at);
    VaultRecord changed = record;
    // The iterator belongs to the original's list, so it is turned into an index before the copy
    // is written.
    changed.fields[field - record.fields.begin()].value = value;
    return changed;
}

std::optional<VaultRecord::Field> secretField(const std::optional<QString>& label, const VaultRecord& record)
{
    // An empty label is treated like a missing one.
    if (label && !label->isEmpty()) {
        const QString lower = label->toLower();
        for (const VaultRecord::Field& field : record.fields) {
            if (field.secret && field.label.toLower() == lower)
                return field;
        }
        return std::nullopt;
    }
    for (const VaultRecord::Field& field : record.fields) {
        if (field.secret && !field.value.isEmpty() && field.label != VaultOTP::oneTimeCode)
            return field;
    }
    return std::nullopt;
}

std::optional<QRectF> rect(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QList<double> numbers;
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    // Pieces that don't read as numbers are passed over, so "at 10 20 300 40" still yields four.
    for (const QString& piece : text->split(blanks, Qt::SkipEmptyParts)) {
        bool ok = false;
        const double number = piece.toDouble(&ok);
        if (ok)
            numbers.append(number);
    }
    if (numbers.size() != 4)
        return std::nullopt;
    const bool sound = std::all_of(numbers.begin(), numbers.end(),
        [](double n) { return std::isfinite(n) && std::abs(n) < maxMagnitude; });
    // Only the size must be positive; x and y may be negative, as on a screen left of or below the
    // main one.
    if (!sound || numbers[2] <= 0 || numbers[3] <= 0)
        return std::nullopt;
    return QRectF(numbers[0], numbers[1], numbers[2], numbers[3]);
}

} // namespace VaultInline
