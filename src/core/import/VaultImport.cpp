/*
 * Turns the bytes of a password export into text, the text into rows of cells and the rows into
 * login and note records, and writes logins out again as CSV in one of two layouts. Reading goes
 * from text() through rows() to read(), which takes the first row as headings and matches them,
 * once passed through heading(), against synonyms(). Cells stay untouched in rows() and are
 * trimmed only when read() picks them. The headings export_() writes are among the synonyms, so
 * read() finds its columns again. Shown names and instructions stand apart from this path and are
 * chosen by Source; steps() looks up two page addresses in the settings at each call.
 */
#include "core/import/VaultImport.h"

#include "text/QNLanguage.h"
#include "text/VaultL.h"
#include "core/logins/VaultOTP.h"
#include "core/sites/VaultSites.h"
#include "platform/SharedSettings.h"

#include <QStringDecoder>
#include <algorithm>
#include <utility>

namespace VaultImport {

namespace {

// A setting's text, or its default when unset or empty.
QString page(const QString& key, const QString& fallback)
{
    // Trimming comes before the test for emptiness, so a setting of nothing but spaces also gives
    // the default instead of leaving a gap in the sentence.
    const QString stored = QNLanguage::own().value(key).toString().trimmed();
    return stored.isEmpty() ? fallback : stored;
}

// An address inside an Arabic sentence reads left to right on its own.
QString isolated(const QString& address)
{
    // U+2066 opens a left-to-right isolate and U+2069 closes it. They belong together: left open,
    // the isolate would run on over the Arabic words that follow the address.
    return QChar(0x2066) + address + QChar(0x2069);
}

// Kept apart from QChar::isSpace(), which counts these characters as white space too. heading()
// needs the difference, as it trims spaces but leaves line breaks standing.
bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// The first column whose heading equals a synonym, trying the synonyms in order; -1 for none.
qsizetype column(const QStringList& headings, const QStringList& names)
{
    // The order of the synonyms decides, not the order of the columns. With the headings
    // "name,title" the title column is 1, because "title" is tried before "name".
    for (const QString& name : names) {
        const qsizetype at = headings.indexOf(name);
        if (at >= 0)
            return at;
    }
    return -1;
}

// A column that was not found (-1) and a row too short to reach it both give an empty text, so
// read() needs no checks of its own for ragged rows.
QString cell(const QStringList& row, qsizetype at)
{
    return at >= 0 && at < row.size() ? row[at].trimmed() : QString();
}

// A cell quoted only where a comma, quote or line break would otherwise break the row. Nothing
// else is escaped or prefixed: a leading "=" stays, since the other manager would otherwise
// import a changed password.
void appendCell(QString& out, const QString& value)
{
    const bool needsQuotes = std::any_of(value.begin(), value.end(),
        [](QChar c) { return c == u',' || c == u'"' || c == u'\n' || c == u'\r'; });
    if (!needsQuotes) {
        out += value;
        return;
    }
    out += u'"';
    // `run` is where the text not yet copied starts. Each piece is copied up to and including a
    // quote, and a second quote follows it: a"b is written as "a""b". A value without quotes
    // inside is copied in one piece after the loop.
    qsizetype run = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'"') {
            out += QStringView(value).sliced(run, i + 1 - run);
            out += u'"';
            run = i + 1;
        }
    }
    out += QStringView(value).sliced(run);
    out += u'"';
}

} // namespace

namespace {

// Names without an Arabic form are the same text in both languages.
struct SourceTexts {
    const char16_t* name;
    const char16_t* nameAr;
    const char16_t* shortName;
    const char16_t* shortAr;
    const char16_t* symbol;
};

// The enum value is the index into the table, so the entries must stand in the order of Source,
// and a new source needs its entry at the same place. Nothing checks this when the program runs.
const SourceTexts& textsOf(Source source)
{
    static const SourceTexts table[] = {
        {u"Apple Passwords and Safari", u"Apple Passwords وSafari", u"Apple", nullptr, u"apple.logo"},
        {u"Google Password Manager and Chrome", u"Google Password Manager وChrome", u"Google", nullptr, u"globe"},
        {u"Firefox", nullptr, u"Firefox", nullptr, u"safari"},
        {u"Microsoft Edge", nullptr, u"Edge", nullptr, u"safari"},
        {u"1Password", nullptr, u"1Password", nullptr, u"key.horizontal.fill"},
        {u"Bitwarden", nullptr, u"Bitwarden", nullptr, u"key.horizontal.fill"},
        {u"LastPass", nullptr, u"LastPass", nullptr, u"key.horizontal.fill"},
        {u"Another app", u"تطبيق آخر", u"Other", u"غير ذلك", u"doc.text"},
    };
    return table[size_t(source)];
}

// A null Arabic text means one text for both languages. It has to be tested here, before VaultL::t
// is given two strings.
QString pair(const char16_t* en, const char16_t* ar)
{
    return ar ? VaultL::t(QString::fromUtf16(en), QString::fromUtf16(ar)) : QString::fromUtf16(en);
}

} // namespace

QString name(Source source)
{
    const SourceTexts& texts = textsOf(source);
    return pair(texts.name, texts.nameAr);
}

QString short_(Source source)
{
    const SourceTexts& texts = textsOf(source);
    return pair(texts.shortName, texts.shortAr);
}

QString symbol(Source source)
{
    return QString::fromUtf16(textsOf(source).symbol);
}

QString steps(Source source)
{
    // There is no default case, so a compiler can warn when a new Source has no instructions. The
    // empty text at the end is reached only by a value outside the enum.
    switch (source) {
    case Source::apple:
        return VaultL::t(
            QStringLiteral("Open the Passwords app. Choose File, then Export All Passwords to File, and save it."),
            QStringLiteral("افتح تطبيق Passwords. اختر File، ثم Export All Passwords to File، واحفظه."));
    case Source::google: {
        // The same address goes into both sentences, but only the Arabic one isolates it; the
        // English sentence already runs left to right.
        const QString address = page(googlePageKey, googlePageDefault);
        return VaultL::t(QStringLiteral("In Chrome, open ") + address
                + QStringLiteral(" or Settings, then Passwords and autofill, Google Password Manager. Choose "
                                 "Settings, then Export passwords, and download the file."),
            QStringLiteral("في Chrome، افتح ") + isolated(address)
                + QStringLiteral(" أو الإعدادات، ثم كلمات المرور والملء التلقائي، Google Password Manager. اختر "
                                 "الإعدادات، ثم تصدير كلمات المرور، ونزّل الملف."));
    }
    case Source::firefox: {
        const QString address = page(firefoxPageKey, firefoxPageDefault);
        return VaultL::t(QStringLiteral("In Firefox, open Passwords (") + address
                + QStringLiteral("). Choose the ⋯ menu, then Export Passwords, and save the file."),
            QStringLiteral("في Firefox، افتح كلمات المرور (") + isolated(address)
                + QStringLiteral("). اختر القائمة ⋯، ثم تصدير كلمات المرور، واحفظ الملف."));
    }
    case Source::edge:
        return VaultL::t(
            QStringLiteral("In Edge, open Settings, then Passwords. Choose ⋯ then Export passwords, and save the file."),
            QStringLiteral("في Edge، افتح الإعدادات، ثم كلمات المرور. اختر ⋯ ثم تصدير كلمات المرور، واحفظ الملف."));
    case Source::onePassword:
        return VaultL::t(
            QStringLiteral("In 1Password, choose File, then Export, pick your account and the CSV format."),
            QStringLiteral("في 1Password، اختر File، ثم Export، واختر حسابك وصيغة CSV."));
    case Source::bitwarden:
        return VaultL::t(QStringLiteral("In Bitwarden, choose File, then Export vault, with the .csv format."),
            QStringLiteral("في Bitwarden، اختر File، ثم Export vault، بصيغة \u2068.csv\u2069."));
    case Source::lastPass:
        return VaultL::t(QStringLiteral("In LastPass, open Advanced options, then Export, and save the CSV file."),
            QStringLiteral("في LastPass، افتح Advanced options، ثم Export، واحفظ ملف CSV."));
    case Source::other:
        return VaultL::t(QStringLiteral("Export your passwords as a CSV file. The Rariv reads the columns it finds: "
                                        "name, website, username, password and notes."),
            QStringLiteral("صدّر كلمات المرور كملف CSV. تقرأ الخزنة الأعمدة التي تجدها: الاسم، والموقع، واسم "
                           "المستخدم، وكلمة المرور، والملاحظات."));
    }
    return {};
}

const Synonyms& synonyms()
{
    // The lists are matched to the members of Synonyms by position: title, website, username,
    // password, notes, otp, type. Every synonym must be lower case, since heading() lower-cases
    // what it is compared with; one with a capital letter would never match.
    static const Synonyms table {
        {"title", "name"},
        {"url", "login_uri", "website", "web site", "hostname", "origin"},
        {"username", "login_username", "user", "login", "email", "login name"},
        {"password", "login_password"},
        {"notes", "note", "extra", "comments"},
        {"otpauth", "login_totp", "totp", "one-time password"},
        {"type"},
    };
    return table;
}

QString heading(QStringView text)
{
    // Line breaks are left at the ends, so a quoted heading such as "Title" followed by a line
    // feed inside the quotes does not equal "title", and its column is not found by that name.
    auto trims = [](QChar c) { return c.isSpace() && !isLineBreak(c); };
    while (!text.isEmpty() && trims(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && trims(text.back()))
        text.chop(1);
    return text.toString().toLower();
}

std::optional<QString> text(const QByteArray& bytes)
{
    const auto decoded = [](QStringDecoder::Encoding encoding, QByteArrayView from) -> std::optional<QString> {
        // Stateless makes a sequence cut off at the end count as an error, where a decoder with
        // state would hold it back and wait for more bytes. The fallback from UTF-8 depends on
        // hasError() being right about this.
        QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
        QString out = decoder.decode(from);
        if (decoder.hasError())
            return std::nullopt;
        return out;
    };
    const QByteArrayView view(bytes);
    // A mark settles the encoding. If the rest doesn't decode, the answer is none, and
    // Windows-1252 is not tried. The mark is sliced off before decoding.
    if (view.startsWith("\xEF\xBB\xBF"))
        return decoded(QStringDecoder::Utf8, view.sliced(3));
    // UTF-16 comes in whole pairs of bytes; a byte left over is a file cut short.
    if (view.startsWith("\xFF\xFE"))
        return view.size() % 2 ? std::nullopt : decoded(QStringDecoder::Utf16LE, view.sliced(2));
    if (view.startsWith("\xFE\xFF"))
        return view.size() % 2 ? std::nullopt : decoded(QStringDecoder::Utf16BE, view.sliced(2));
    // UTF-8 has to be tried before Windows-1252, because the table below gives a character for
    // every byte and so can't fail. "caf" followed by the byte 0xE9 is not valid UTF-8 and falls
    // through to be read as "café".
    if (std::optional<QString> utf8 = decoded(QStringDecoder::Utf8, view))
        return utf8;
    // Windows-1252: Latin-1 but for 0x80 to 0x9F, where the five it leaves open stay as in Latin-1.
    static constexpr char16_t high[32] = {u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020',
        u'\u2021', u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F', u'\u0090',
        u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014', u'\u02DC', u'\u2122', u'\u0161',
        u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178'};
    QString out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const quint8 byte = quint8(bytes[i]);
        // Only 0x80 to 0x9F go through the table: 0x80 is high[0], the euro sign, and 0x9F is
        // high[31]. Any other byte is its own code point, as 0xE9 is "é".
        out[i] = byte >= 0x80 && byte < 0xA0 ? QChar(high[byte - 0x80]) : QChar(byte);
    }
    return out;
}

QList<QStringList> rows(QStringView text, std::optional<qsizetype>* unreadFrom)
{
    // Cleared first, so a caller who reuses the variable doesn't see the position from an earlier
    // text.
    if (unreadFrom)
        *unreadFrom = std::nullopt;
    QList<QStringList> result;
    QStringList row;
    QString cell;
    bool quoted = false;
    const QChar* const data = text.data();
    const qsizetype size = text.size();
    // A mark still in the text is stepped over, not cut off, so that rowStart goes on counting
    // from the start of the caller's text.
    qsizetype at = text.startsWith(QChar(0xFEFF)) ? 1 : 0;
    qsizetype rowStart = at;
    // Plain characters are taken in runs: a cell grows once per run, never once per character.
    // A cell of one run (most are) is made at its size: a growing one keeps room to spare, and a
    // large file holds hundreds of thousands of cells.
    qsizetype run = at;
    // Moves the characters from `run` up to `end`, not included, into the open cell. The caller
    // must then set `run` past the character it stopped at, or the next run would take that
    // character along. An empty run leaves the cell null, which marks it as not yet begun.
    auto takeRun = [&](qsizetype end) {
        if (end <= run)
            return;
        if (cell.isNull())
            cell = QString(data + run, end - run);
        else
            cell.append(data + run, end - run);
    };
    // A row of one empty cell is a blank line and is dropped, as is a line holding just a pair of
    // quotes. A line with a single comma has two empty cells and stays. The cell is set to null
    // after the move because takeRun() tests for that.
    auto endRow = [&] {
        row.append(std::move(cell));
        cell = QString();
        if (row.size() == 1 && row.front().isEmpty()) {
            row.clear();
        } else {
            // The next row most likely has as many cells.
            const qsizetype width = row.size();
            result.append(std::exchange(row, QStringList()));
            row.reserve(width);
        }
    };

    for (; at < size; ++at) {
        const char16_t c = data[at].unicode();
        // Inside quotes only another quote matters. Commas and line breaks are passed over and so
        // stay in the run as part of the cell.
        if (quoted) {
            if (c != u'"')
                continue;
            takeRun(at);
            // Two quotes in a row stand for one. In "a""b" the run "a" is taken, one quote is
            // appended, the second is skipped, and "b" begins the next run. A single quote ends
            // the quoting but not the cell: characters up to the next comma or line end still join
            // it.
            if (at + 1 < size && data[at + 1] == u'"') {
                cell.append(u'"');
                ++at;
            } else {
                quoted = false;
            }
            run = at + 1;
            continue;
        }
        switch (c) {
        case u'"':
            takeRun(at);
            quoted = true;
            run = at + 1;
            break;
        case u',':
            takeRun(at);
            row.append(std::move(cell));
            cell = QString();
            run = at + 1;
            break;
        case u'\r':
        case u'\n':
            takeRun(at);
            endRow();
            if (c == u'\r' && at + 1 < size && data[at + 1] == u'\n')
                ++at;
            run = at + 1;
            // Remembered for `unreadFrom`. If the text is a,b then a line feed then "c with no
            // closing quote, the first row is returned and the position reported is 4.
            rowStart = at + 1;
            break;
        default:
            break;
        }
    }
    // The text is read as though a line feed followed its last character. Inside quotes that line
    // feed would only join the open cell, and the row never ends: it is lost whole.
    if (quoted) {
        if (unreadFrom)
            *unreadFrom = rowStart;
    } else {
        // Takes in a last row without a line ending. After a final line feed nothing is left, and
        // endRow() drops the empty row this makes.
        takeRun(size);
        endRow();
    }
    return result;
}

QList<VaultRecord> read(QStringView text)
{
    return read(rows(text));
}

QList<VaultRecord> read(const QList<QStringList>& table, qsizetype most)
{
    // Headings alone hold no records, so at least two rows are needed.
    if (table.size() < 2 || most == 0)
        return {};
    QStringList headings;
    headings.reserve(table.front().size());
    for (const QString& h : table.front())
        headings.append(heading(h));
    const Synonyms& s = synonyms();
    const qsizetype titleAt = column(headings, s.title);
    const qsizetype websiteAt = column(headings, s.website);
    const qsizetype usernameAt = column(headings, s.username);
    const qsizetype passwordAt = column(headings, s.password);
    const qsizetype notesAt = column(headings, s.notes);
    const qsizetype otpAt = column(headings, s.otp);
    const qsizetype typeAt = column(headings, s.type);
    // Without a password or a notes column the table is not taken for a password export, even if
    // names and websites were found.
    if (passwordAt < 0 && notesAt < 0)
        return {};

    // Records are large: growing the list by moving them all again costs more than reading.
    QList<VaultRecord> records;
    records.reserve(most < 0 ? table.size() - 1 : std::min(most, table.size() - 1));
    // The limit counts records made, not rows read. With `most` at 1, rows that give nothing are
    // passed over until one record is found or the table ends.
    for (qsizetype i = 1; i < table.size() && (most < 0 || records.size() < most); ++i) {
        const QStringList& row = table[i];
        const QString title = cell(row, titleAt);
        const QString website = cell(row, websiteAt);
        const QString username = cell(row, usernameAt);
        const QString password = cell(row, passwordAt);
        const QString notes = cell(row, notesAt);

        // "http://sn" is how one manager marks its secure notes.
        const bool note = cell(row, typeAt) == QLatin1String("note") || website == QLatin1String("http://sn")
            || (password.isEmpty() && username.isEmpty());
        // A note keeps only its title and notes. A row without user name and password comes here
        // too, so one with just a website and no notes gives no record.
        if (note) {
            if (notes.isEmpty())
                continue;
            records.emplaceBack(VaultRecord::Kind::note,
                title.isEmpty() ? VaultL::t(QStringLiteral("Imported note"), QStringLiteral("ملاحظة مستوردة")) : title,
                QList<VaultRecord::Field> {}, notes);
            continue;
        }
        // The name is the title, else the host of the website, else a general label in the
        // interface language.
        QString name = title;
        if (name.isEmpty())
            name = VaultSites::host(website).value_or(
                VaultL::t(QStringLiteral("Imported login"), QStringLiteral("تسجيل دخول مستورد")));
        QList<VaultRecord::Field> fields {
            {QStringLiteral("Website"), website},
            {QStringLiteral("Username"), username},
            {QStringLiteral("Password"), password, true},
        };
        // Website, Username and Password are present even when empty; the one-time code field is
        // added only when there is a setup to keep.
        const QString otp = cell(row, otpAt);
        if (!otp.isEmpty())
            fields.append({VaultOTP::oneTimeCode, otp, true});
        records.emplaceBack(VaultRecord::Kind::login, name, std::move(fields), notes);
    }
    return records;
}

QString export_(const QList<VaultEntry>& entries, Style style)
{
    const bool apple = style == Style::apple;
    QString out = apple ? QStringLiteral("Title,URL,Username,Password,Notes,OTPAuth\n")
                        : QStringLiteral("name,url,username,password,note\n");
    for (const VaultEntry& entry : entries) {
        const VaultRecord& record = entry.record;
        if (record.kind != VaultRecord::Kind::login || entry.trashed)
            continue;
        QString url;
        // An address that VaultSites::url understands is written in its full form; any other text
        // is written as it was stored, so that it isn't lost.
        if (const std::optional<QString> website = record.value(QStringLiteral("Website"))) {
            const std::optional<QUrl> address = VaultSites::url(*website);
            url = address ? address->toString() : *website;
        }
        // Cells must follow the order of the heading line. A missing field is still written as an
        // empty cell, since leaving it out would move every later value one column to the left.
        appendCell(out, record.title);
        out += u',';
        appendCell(out, url);
        out += u',';
        appendCell(out, record.value(QStringLiteral("Username")).value_or(QString()));
        out += u',';
        appendCell(out, record.value(QStringLiteral("Password")).value_or(QString()));
        out += u',';
        appendCell(out, record.notes);
        if (apple) {
            // Setups this application writes carry "One-time code"; records written elsewhere
            // may still say "One-time code setup".
            QString otp = record.value(VaultOTP::oneTimeCode).value_or(QString());
            // The older label is also tried when the newer field exists but is empty.
            if (otp.isEmpty())
                otp = record.value(QStringLiteral("One-time code setup")).value_or(QString());
            out += u',';
            appendCell(out, otp);
        }
        out += u'\n';
    }
    return out;
}

} // namespace VaultImport
