/*
 * Turns a workbook into rows of text in stages: the file is read into memory, its two parts are
 * unpacked, and each part's XML events drive a small reader. The shared strings are parsed before
 * the sheet, because a cell refers to them by position and is resolved as its end tag comes. The
 * readers only collect and count; read() looks at their counts after each parse and turns a passed
 * limit into the error that fail() throws.
 */
#include "core/apikeys/Spreadsheet.h"

#include "core/VaultError.h"
#include "text/VaultL.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <archive.h>
#include <archive_entry.h>
#include <cstring>
#include <memory>
#include <optional>

namespace Spreadsheet {

namespace {

constexpr char sheetPart[] = "xl/worksheets/sheet1.xml";
constexpr char stringsPart[] = "xl/sharedStrings.xml";
// Workbooks never declare entities; a few keep a hostile one from growing the text.
constexpr int entityExpansions = 64;

[[noreturn]] void fail()
{
    throw VaultError::server(0, unreadable());
}

struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};

// An empty optional means the part was not found. One that is found but too big or unreadable
// never gets here, since unpack() fails at once.
struct Parts {
    std::optional<QByteArray> sheet;
    std::optional<QByteArray> strings;
};

// The entry's bytes, counted as they come; none when they pass the limit or can't be had (a
// damaged or encrypted entry).
std::optional<QByteArray> take(archive* a, qint64 limit)
{
    QByteArray out;
    char buffer[64 * 1024];
    for (;;) {
        const la_ssize_t got = archive_read_data(a, buffer, sizeof buffer);
        if (got == 0)
            return out;
        // Tested before the append, so `out` never holds more than `limit` bytes; a part of
        // exactly that size passes.
        if (got < 0 || out.size() + got > limit)
            return std::nullopt;
        out.append(buffer, qsizetype(got));
    }
}

// One pass over the package's entries; the first entry of each name counts.
Parts unpack(const QByteArray& package, qint64 partLimit)
{
    Parts parts;
    std::unique_ptr<archive, ArchiveFree> a(archive_read_new());
    if (!a)
        return parts;
    archive_read_support_format_zip(a.get());
    // A package that won't open gives no parts, which read() reports as a missing sheet.
    if (archive_read_open_memory(a.get(), package.constData(), size_t(package.size())) != ARCHIVE_OK)
        return parts;
    archive_entry* entry = nullptr;
    bool sheetSeen = false;
    bool stringsSeen = false;
    for (;;) {
        const int status = archive_read_next_header(a.get(), &entry);
        if (status == ARCHIVE_EOF || status == ARCHIVE_FATAL)
            break;
        if (status == ARCHIVE_RETRY)
            continue;
        const char* name = archive_entry_pathname(entry);
        if (name && !sheetSeen && std::strcmp(name, sheetPart) == 0) {
            sheetSeen = true;
            parts.sheet = take(a.get(), partLimit);
            if (!parts.sheet)
                fail();
        } else if (name && !stringsSeen && std::strcmp(name, stringsPart) == 0) {
            stringsSeen = true;
            parts.strings = take(a.get(), partLimit);
            if (!parts.strings)
                fail();
        } else if (archive_read_data_skip(a.get()) == ARCHIVE_FATAL) {
            break;
        }
        if (sheetSeen && stringsSeen)
            break;
    }
    return parts;
}

// Feeds a part's events to a reader until the end or the first XML error; whatever was collected
// by then stands, as the format's loose readers expect.
template <class Reader, class Start> void parse(const QByteArray& xml, Reader& reader, Start start)
{
    QXmlStreamReader xmlReader(xml);
    xmlReader.setNamespaceProcessing(false);
    xmlReader.setEntityExpansionLimit(entityExpansions);
    while (!xmlReader.atEnd()) {
        switch (xmlReader.readNext()) {
        case QXmlStreamReader::StartElement:
            // A start step that returns false ends the parse; read() then checks whether a limit
            // was the reason.
            if (!start(reader, xmlReader))
                return;
            break;
        case QXmlStreamReader::Characters:
            reader.characters(xmlReader.text());
            break;
        case QXmlStreamReader::EndElement:
            reader.end(xmlReader.qualifiedName());
            break;
        default:
            break;
        }
    }
}

// A decimal whole number with an optional sign and nothing else; none when it isn't one or
// leaves the int range.
std::optional<qint64> wholeNumber(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // An empty text or a lone sign is no number.
    if (i == text.size())
        return std::nullopt;
    qint64 number = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        number = number * 10 + (c - u'0');
        // Checked after each digit, so `number` is at most INT_MAX before it is multiplied and the
        // next step stays far inside 64 bits.
        if (number > qint64(INT_MAX))
            return std::nullopt;
    }
    return negative ? -number : number;
}

} // namespace

QString unreadable()
{
    return VaultL::t(QStringLiteral("That spreadsheet couldn't be read."),
        QStringLiteral("تعذّرت قراءة جدول البيانات هذا."));
}

void SharedStrings::start(QStringView name)
{
    // Rich text splits one item into several "t" runs, so only a new "si" clears the text: the
    // runs "Foo" and "bar" give "Foobar".
    if (name == u"si")
        current.clear();
    else if (name == u"t")
        inText = true;
}

void SharedStrings::characters(QStringView text)
{
    if (inText)
        current.append(text);
}

void SharedStrings::end(QStringView name)
{
    // An "si" without text is listed too, as an empty string; leaving it out would shift the
    // position of every later string.
    if (name == u"t")
        inText = false;
    else if (name == u"si")
        list.append(current);
}

int SheetCells::columnIndex(QStringView letters)
{
    if (letters.isEmpty())
        return -1;
    qint64 number = 0;
    for (const QChar letter : letters) {
        // A counts as 1 here, not 0, which is why 1 comes off at the end. XFD goes 24, then 24 *
        // 26 + 6 = 630, then 630 * 26 + 4 = 16384, so its index is 16383, the last one the default
        // column limit lets through.
        number = number * 26 + (letter.toUpper().unicode() - 64);
        // Far past any sheet's last column: the caller drops it either way.
        if (number > qint64(INT_MAX) / 32)
            return INT_MAX / 32;
    }
    return int(number - 1);
}

void SheetCells::start(QStringView name, const QXmlStreamAttributes& attributes)
{
    if (name == u"row") {
        row.clear();
        inRow = true;
    } else if (name == u"c") {
        // From "BC12" the letters are "BC", column 54. A cell without a reference gets column -1
        // and is dropped in end().
        const QStringView reference = attributes.value(QLatin1String("r"));
        qsizetype letters = 0;
        while (letters < reference.size()) {
            const char16_t c = reference[letters].unicode();
            if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')))
                break;
            ++letters;
        }
        column = columnIndex(reference.first(letters));
        type = attributes.value(QLatin1String("t")).toString();
        value.clear();
    } else if (name == u"v" || name == u"t") {
        // A cell keeps its value or string index in "v" and inline text in "t". Text in other
        // elements, such as a formula's "f", arrives with inValue off and is passed over.
        inValue = true;
    }
}

void SheetCells::characters(QStringView text)
{
    if (inValue)
        value.append(text);
}

void SheetCells::end(QStringView name)
{
    // parse() stops only at the next start tag, so end tags can still arrive after the limit is
    // passed; they must add nothing.
    if (overLimit)
        return;
    if (name == u"v" || name == u"t") {
        inValue = false;
    } else if (name == u"c") {
        if (column < 0 || column >= limits.columns || row.size() >= limits.columns)
            return;
        QString text;
        if (type == u"s") {
            // An index that is no number or lies outside the list leaves the text empty, but the
            // cell still takes its place in the row.
            const std::optional<qint64> index = wholeNumber(value);
            if (index && *index >= 0 && *index < strings.size())
                text = strings.at(qsizetype(*index));
        } else {
            text = value;
        }
        // With one cell in the row and the next at column 3, padding is 2, three cells are counted
        // and the row grows to four. The count is checked before anything is appended, so a far
        // column can't take up the memory first.
        const qsizetype padding = qMax<qsizetype>(0, column - row.size());
        cells += padding + 1;
        if (cells > limits.cells) {
            overLimit = true;
            return;
        }
        for (qsizetype i = 0; i < padding; ++i)
            row.append(QString());
        row.append(text);
    } else if (name == u"row" && inRow) {
        inRow = false;
        rows.append(row);
        row.clear();
        if (rows.size() > limits.rows)
            overLimit = true;
    }
}

QList<QStringList> read(const QByteArray& package, const Limits& limits)
{
    const Parts parts = unpack(package, limits.partBytes);
    if (!parts.sheet)
        fail();
    SheetCells cells;
    cells.limits = limits;
    // A missing strings part is no failure: cells of type "s" then come out empty.
    if (parts.strings) {
        SharedStrings strings;
        parse(*parts.strings, strings, [&](SharedStrings& reader, QXmlStreamReader& xml) {
            reader.start(xml.qualifiedName());
            return reader.list.size() <= limits.sharedStrings;
        });
        // The check inside the parse runs only at start tags, so the item that closed last is
        // counted here.
        if (strings.list.size() > limits.sharedStrings)
            fail();
        cells.strings = std::move(strings.list);
    }
    parse(*parts.sheet, cells, [](SheetCells& reader, QXmlStreamReader& xml) {
        reader.start(xml.qualifiedName(), xml.attributes());
        return !reader.overLimit;
    });
    if (cells.overLimit)
        fail();
    // The move is spelled out because a member of a local object is not moved by a plain return.
    return std::move(cells.rows);
}

QList<QStringList> rows(const QString& path, const Limits& limits)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > limits.fileBytes)
        fail();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail();
    // Read one byte past the limit, so a file that grew since it was measured still counts.
    const QByteArray package = file.read(limits.fileBytes + 1);
    if (package.size() > limits.fileBytes)
        fail();
    return read(package, limits);
}

} // namespace Spreadsheet
