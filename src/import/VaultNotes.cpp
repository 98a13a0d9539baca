// Reading notes: their bodies as plain text, their blocks, and the finds of whole notes with where
// each came from.
#include "import/VaultNotes.h"
#include "import/VaultNotesParts.h"

#include "text/RawEnum.h"
#include "text/VaultL.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <array>

namespace VaultNotes {

namespace parts {

// With Unicode properties on, \b and \d also work for Arabic letters and digits. The verb in front
// caps the work of one match: a line that would backtrack for very long gives up and counts as no
// match. It has to stand at the very start of the pattern to be obeyed.
QRegularExpression pattern(const QString& source, bool caseless)
{
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (caseless)
        options |= QRegularExpression::CaseInsensitiveOption;
    QRegularExpression re(QStringLiteral("(*LIMIT_MATCH=200000)") + source, options);
    re.optimize();
    return re;
}

// Adds no anchors: a match anywhere in the text is enough, so a pattern meant for the whole text
// must bring its own.
bool fullMatch(const QRegularExpression& re, const QString& text)
{
    return re.match(text).hasMatch();
}

// Keeps the part from `from` up to, but not including, `to`. The second loop stops at `from`, so a
// text made only of these characters gives an empty string. “## Mail #” with “# ” gives “Mail”.
QString trimmedOf(const QString& text, QStringView chars)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && chars.contains(text.at(from)))
        ++from;
    while (to > from && chars.contains(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

// Takes white space and the given characters in the same loop, so mixed runs go as a whole: “ - :
// Mail” with “-:” gives “Mail”, where trimming one kind after the other could leave some behind.
QString trimmedOfSpaceAnd(const QString& text, QStringView chars)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && (text.at(from).isSpace() || chars.contains(text.at(from))))
        ++from;
    while (to > from && (text.at(to - 1).isSpace() || chars.contains(text.at(to - 1))))
        --to;
    return text.mid(from, to - from);
}

// Case counts, so the text must already be in the case of the words. An empty list gives false.
bool containsAny(const QString& text, std::initializer_list<const char*> words)
{
    for (const char* word : words)
        if (text.contains(QLatin1String(word)))
            return true;
    return false;
}

} // namespace parts

using namespace parts;

namespace {

NOTES_PATTERN(lineEndTags, QStringLiteral("</div>|<br>|<br/>|<br />|</p>|</li>|</h1>|</h2>|</h3>|</tr>"), true)
NOTES_PATTERN(anyTag, QStringLiteral("<[^>]+>"))
NOTES_PATTERN(fillerWords, QStringLiteral("\\b(passwords?|logins?|pins?|codes?|keys?|details)\\b"), true)
NOTES_PATTERN(fourDigits, QStringLiteral("\\d{4,}"))

using Field = VaultRecord::Field;

QString fromNotes()
{
    return QStringLiteral("From notes");
}

QString kindName(VaultRecord::Kind kind)
{
    return rawValue(kind);
}

// Empty values are left out because read() replaces each of these in the lines it quotes, and an
// empty string would match between all characters.
QStringList secretValues(const VaultRecord& record)
{
    QStringList out;
    for (const VaultRecord::Field& field : record.fields)
        if (field.secret && !field.value.isEmpty())
            out << field.value;
    return out;
}

// A title is taken out of its block's lines, so a line that may hold a credential must not pass.
// “Bank” can be a title; “PIN 4821” can't, for its four digits.
bool looksLikeTitle(const QString& line)
{
    return line.size() <= 40 && !line.contains(QLatin1Char('=')) && !fourDigits().match(line).hasMatch()
        && !labelled(line) && !userSlashPassword(line);
}

// The first offset of each value in the text. A value holding a line break is never looked for:
// it can't stand within one line. Values are found by a rolling hash per value length, so many
// values cost one pass over the text per length rather than one search each.
QHash<QString, qsizetype> firstOffsets(const QString& text, const QSet<QString>& values)
{
    QHash<QString, qsizetype> out;
    QHash<qsizetype, QList<QString>> byLength;
    // A value longer than the text can't be in it. Dropping it here also ensures that the first
    // window below is a full `length` wide.
    for (const QString& value : values)
        if (!value.isEmpty() && !value.contains(QLatin1Char('\n')) && value.size() <= text.size())
            byLength[value.size()] << value;
    constexpr quint64 base = 1000003;
    // The arithmetic wraps at 64 bits, here and in the rolling step alike, so the two stay
    // comparable. An equal hash is only a hint: the characters are compared before a value counts
    // as found.
    auto hashOf = [&](QStringView view) {
        quint64 h = 0;
        for (QChar c : view)
            h = h * base + c.unicode();
        return h;
    };
    for (auto it = byLength.cbegin(); it != byLength.cend(); ++it) {
        const qsizetype length = it.key();
        // A pass of the rolling hash looks the hash up at every offset: a few values are found
        // sooner by searching for each.
        if (it.value().size() < 4) {
            for (const QString& value : it.value())
                if (const qsizetype at = text.indexOf(value); at >= 0)
                    out.insert(value, at);
            continue;
        }
        QMultiHash<quint64, QString> pending;
        for (const QString& value : it.value())
            pending.insert(hashOf(value), value);
        quint64 top = 1; // base to the power length - 1
        for (qsizetype i = 1; i < length; ++i)
            top *= base;
        quint64 h = hashOf(QStringView(text).left(length));
        for (qsizetype at = 0;; ++at) {
            // Different values may share a hash, so each one under it is compared. A found value
            // leaves `pending`, which keeps its first offset and lets the pass end early once none
            // is left.
            for (auto hit = pending.find(h); hit != pending.end() && hit.key() == h;) {
                if (QStringView(text).mid(at, length) == *hit) {
                    out.insert(*hit, at);
                    hit = pending.erase(hit);
                } else {
                    ++hit;
                }
            }
            // The last window starts at text.size() - length; going on would read past the end.
            if (pending.isEmpty() || at + length >= text.size())
                break;
            // Takes out the first character, shifts the rest and adds the next one. In “abc” with
            // length 2, “ab” is 97 * base + 98; less 97 * base, times base, plus 99 gives 98 *
            // base + 99, the hash of “bc”.
            h = (h - text.at(at).unicode() * top) * base + text.at(at + length).unicode();
        }
    }
    return out;
}

// Two finds are repeats when the kind, the title without regard to case and the secret values
// agree. “Mail” and “mail” with one password are one find, with two passwords they are two; a
// differing user name alone doesn't part them.
QString repeatKey(const VaultRecord& record)
{
    QStringList parts {kindName(record.kind), record.title.toLower()};
    for (const Field& field : record.fields)
        if (field.secret)
            parts << field.value;
    return parts.join(QLatin1Char('|'));
}

} // namespace

// Tags go before entities are decoded, so an escaped “&lt;b&gt;” ends as the visible text “<b>”
// instead of being removed as a tag.
QString plain(const QString& body)
{
    QString text = body;
    // Every tag starts with "<", which text from a file seldom holds.
    if (text.contains(QLatin1Char('<'))) {
        // Must run before the other tags are removed, or “<div>a</div><div>b</div>” would become
        // “ab” instead of two lines.
        text.replace(lineEndTags(), QStringLiteral("\n"));
        text.remove(anyTag());
    }
    if (!text.contains(QLatin1Char('&')) && !text.contains(QLatin1Char('\r')))
        return text;
    // One pass over the entities, so "&amp;lt;" becomes "&lt;" and is not decoded twice.
    static const std::array<std::pair<QStringView, QStringView>, 7> entities {{
        {u"&nbsp;", u" "},
        {u"&amp;", u"&"},
        {u"&lt;", u"<"},
        {u"&gt;", u">"},
        {u"&quot;", u"\""},
        {u"&#39;", u"'"},
        {u"&apos;", u"'"},
    }};
    QString out;
    out.reserve(text.size());
    // The text between two changes is copied whole.
    qsizetype kept = 0;
    for (qsizetype i = 0; i < text.size();) {
        const QChar ch = text.at(i);
        // Dropping the carriage return turns “\r\n” into a plain “\n”, the only line break
        // blocks() splits at.
        if (ch == u'\r') {
            out += QStringView(text).sliced(kept, i - kept);
            kept = ++i;
            continue;
        }
        if (ch == u'&') {
            const auto entity = std::find_if(entities.begin(), entities.end(),
                [&](const auto& pair) { return QStringView(text).sliced(i).startsWith(pair.first); });
            if (entity != entities.end()) {
                out += QStringView(text).sliced(kept, i - kept);
                out += entity->second;
                // Jumps past the whole entity, so what it stood for is not read again. One that
                // isn't in the table, such as “&copy;”, is copied as it stands.
                kept = i += entity->first.size();
                continue;
            }
        }
        ++i;
    }
    out += QStringView(text).sliced(kept);
    return out;
}

// Drops the words that only say what kind of thing a note holds: “Gmail passwords” gives “Gmail”.
// “Passwords” alone gives an empty string, so callers need something to fall back on.
QString cleanTitle(const QString& title)
{
    QString text = title.trimmed();
    text.remove(fillerWords());
    return trimmedOf(text, u" -–—:&,");
}

// Expects a trimmed line. “# Servers” and “Servers:” both give “Servers”; “Site: http:” has a
// second colon and is no heading. No value means an ordinary line, while an empty string means a
// bare “#”.
std::optional<QString> headingText(const QString& line)
{
    if (line.size() > maxLine)
        return std::nullopt;
    if (line.startsWith(QLatin1Char('#')))
        return trimmedOf(line, u"# ");
    if (line.endsWith(QLatin1Char(':')) && line.size() <= 40 && line.count(QLatin1Char(':')) == 1)
        return line.chopped(1).trimmed();
    return std::nullopt;
}

// Splits at blank lines and headings. A blank line also forgets the heading, so a heading names
// only the lines right below it.
QList<Block> blocks(const QString& text)
{
    QList<Block> out;
    std::optional<QString> heading;
    QStringList lines;
    // Stores the lines with the heading as it is now, so it must run before the heading changes.
    // Without lines it stores nothing: a heading with nothing under it makes no block.
    auto flush = [&] {
        if (!lines.isEmpty())
            out << Block {heading, lines};
        lines.clear();
    };
    for (QStringView raw : QStringView(text).split(u'\n')) {
        const QString line = raw.trimmed().toString();
        if (line.isEmpty()) {
            flush();
            heading.reset();
            continue;
        }
        if (const auto named = headingText(line)) {
            flush();
            // A bare "#" separates like a heading but names nothing.
            heading = named->isEmpty() ? std::nullopt : named;
            continue;
        }
        // Only the first line of a block without a heading may become its title. “Bank” followed
        // by “user: ann” gives a block named “Bank” with one line.
        if (lines.isEmpty() && !heading && looksLikeTitle(line)) {
            heading = trimmedOf(line, u":-–— ");
            continue;
        }
        lines << line;
    }
    flush();
    return out;
}

namespace {

// The bare finds of a note whose plain text and blocks are already made.
QList<Found> bareFinds(const QString& title, const QString& text, const QList<Block>& all)
{
    // A title of nothing but filler words cleans to an empty string; “From notes” then stands in
    // as the project.
    const QString cleaned = cleanTitle(title);
    const QList<VaultKeys::Found> keys = VaultKeys::read(text, cleaned.isEmpty() ? fromNotes() : cleaned);
    QList<Found> out;
    // Records are large and a note may hold thousands: growing the list once moves none of them.
    out.reserve(keys.size() + all.size());
    QSet<QString> taken;
    for (const VaultKeys::Found& key : keys) {
        // Lets through only long, key-like secrets: a value of 15 characters is out, one of 16
        // goes on to the other checks. The blocks are gone through separately below.
        if (!key.secret || key.value.size() <= 15 || isPlainWordish(key.value) || !isKeyLike(key))
            continue;
        VaultRecord record = VaultKeys::record(key);
        if (key.project == VaultKeys::defaultProject)
            record.project = cleaned.isEmpty() ? std::nullopt : std::optional<QString>(cleaned);
        else
            record.project = key.project;
        // `taken` is handed to blockFind() below, so the keys have to be gone through before the
        // blocks.
        taken.insert(record.value(QStringLiteral("Value")).value_or(key.value));
        out << Found {std::move(record), title, key.name + QStringLiteral(" = ") + mask(key.value)};
    }
    for (const Block& block : all)
        if (auto found = blockFind(block, title, cleaned, taken))
            out << std::move(*found);
    return out;
}

} // namespace

// Skips the second half of read(): the finds come without an origin in their notes, and without a
// project or website taken from the block around them.
QList<Found> readBare(const QString& title, const QString& body)
{
    const QString text = plain(body.left(maxBody));
    return bareFinds(title, text, blocks(text));
}

// Finds first, then looks up which block each find's secrets stand in. The block supplies the
// project, the website and the quoted lines; a find whose secrets stand in no block still gets the
// note's name as its origin.
QList<Found> read(const QString& title, const QString& body)
{
    const QString text = plain(body.left(maxBody));
    const QList<Block> all = blocks(text);
    QList<Found> finds = bareFinds(title, text, all);
    if (finds.isEmpty())
        return finds;
    const QString cleaned = cleanTitle(title);
    // The blocks' lines as one text, so that each secret is looked for once, not line by line.
    QString lines;
    QList<qsizetype> starts; // where each block's lines begin in `lines`
    for (const Block& block : all) {
        starts << lines.size();
        for (const QString& line : block.lines) {
            lines += line;
            lines += QLatin1Char('\n');
        }
    }
    QSet<QString> wanted;
    for (const Found& find : finds)
        for (const QString& secret : secretValues(find.record))
            wanted.insert(secret);
    const QHash<QString, qsizetype> offsets = firstOffsets(lines, wanted);
    QHash<qsizetype, std::optional<QString>> addresses; // the first web address of a block, by index
    for (Found& find : finds) {
        VaultRecord& record = find.record;
        const QStringList secrets = secretValues(record);
        // A record may hold several secrets; the one that comes first in the text decides the
        // block.
        qsizetype first = -1;
        for (const QString& secret : secrets) {
            const qsizetype at = offsets.value(secret, -1);
            if (at >= 0 && (first < 0 || at < first))
                first = at;
        }
        const Block* match = nullptr;
        // The last block that starts at or before the secret. With starts 0, 20 and 45, a secret
        // at 30 makes upper_bound point at 45, and one step back is the block at 20. The first
        // start is 0, so the step back never leaves the list.
        if (first >= 0)
            match = &all.at(std::upper_bound(starts.begin(), starts.end(), first) - starts.begin() - 1);
        const bool replaceable = !record.project || *record.project == fromNotes() || *record.project == cleaned;
        if (replaceable) {
            const QString lowerCleaned = cleaned.toLower();
            // A heading equal to the record's title would only say the same twice, so the note's
            // title is tried next. A title such as “Imported” names no project, and the record is
            // then left without one.
            if (match && match->heading && match->heading->compare(record.title, Qt::CaseInsensitive) != 0)
                record.project = match->heading;
            else if (!cleaned.isEmpty() && lowerCleaned != u"from notes" && lowerCleaned != u"imported")
                record.project = cleaned;
            else
                record.project.reset();
        }
        if (record.kind == VaultRecord::Kind::secret && !record.value(QStringLiteral("Website")) && match) {
            // Many keys share a block: its address is looked for once.
            const qsizetype index = match - all.constData();
            if (!addresses.contains(index)) {
                std::optional<QString> address;
                for (const QString& line : match->lines)
                    if (line.size() <= maxLine && (address = website(line)))
                        break;
                // Stored even when no address was found, so a block without one isn't searched
                // again for its next key.
                addresses.insert(index, address);
            }
            if (const std::optional<QString>& address = addresses.value(index))
                record.fields << Field(QStringLiteral("Website"), *address);
        }
        QString origin = VaultL::t(QStringLiteral("From “") + find.note + QStringLiteral("”"),
            QStringLiteral("من “") + find.note + QStringLiteral("”"));
        if (match && match->heading)
            origin += VaultL::t(QStringLiteral(", under “") + *match->heading + QStringLiteral("”"),
                QStringLiteral("، تحت “") + *match->heading + QStringLiteral("”"));
        origin += QLatin1Char('.');
        if (match) {
            QStringList shown;
            // Each line is a copy, so masking leaves the block whole for the next find that shares
            // it. At most eight lines are quoted.
            for (QString line : match->lines.mid(0, 8)) {
                for (const QString& secret : secrets)
                    line.replace(secret, mask(secret));
                shown << line;
            }
            origin += QStringLiteral("\n\n") + shown.join(QLatin1Char('\n'));
        }
        // Notes the record already has stay first, with the origin after a blank line.
        record.notes = record.notes.isEmpty() ? origin : record.notes + QStringLiteral("\n\n") + origin;
    }
    return finds;
}

// Repeats are dropped across all the notes, and the first one wins: the find that stays names the
// earliest note in its origin.
QList<Found> read(const QList<Note>& notes)
{
    QList<Found> out;
    QSet<QString> seen;
    for (const Note& note : notes) {
        for (Found& find : read(note.title, note.body)) {
            const QString key = repeatKey(find.record);
            if (seen.contains(key))
                continue;
            seen.insert(key);
            out << std::move(find);
        }
    }
    return out;
}

} // namespace VaultNotes
