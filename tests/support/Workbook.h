/*
 * Builds spreadsheet packages in memory: sheetXml and stringsXml wrap row and item markup in their
 * root elements, workbook places the results at their part paths, and zipOf packs the parts into
 * one byte array. Markup goes in unescaped and unchecked, so malformed XML reaches the reader as
 * written.
 */
#pragma once
// Zip packages written with libarchive, deflated as spreadsheet programs write them, for the
// spreadsheet reader's tests and benchmark. Parts are named exactly as given.
#include <QByteArray>
#include <QList>
#include <QString>
#include <archive.h>
#include <archive_entry.h>
#include <utility>

namespace test {

// Entries follow the list's order, and a name given twice is written twice.
inline QByteArray zipOf(const QList<std::pair<QString, QByteArray>>& parts)
{
    QByteArray out;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_set_options(a, "zip:compression=deflate");
    // Without this libarchive pads the last block with zeros, which would leave bytes after the
    // zip's end record.
    archive_write_set_bytes_in_last_block(a, 1);
    archive_write_open(
        a, &out, nullptr,
        [](archive*, void* data, const void* buffer, size_t length) -> la_ssize_t {
            static_cast<QByteArray*>(data)->append(static_cast<const char*>(buffer), qsizetype(length));
            return la_ssize_t(length);
        },
        nullptr);
    for (const auto& [name, bytes] : parts) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.toUtf8().constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        // The size has to be set before the header is written, since libarchive cuts data off at
        // the declared size.
        archive_entry_set_size(entry, bytes.size());
        archive_write_header(a, entry);
        archive_write_data(a, bytes.constData(), size_t(bytes.size()));
        archive_entry_free(entry);
    }
    // Closing writes the central directory through the callback, so out is complete only after
    // this.
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

// A workbook of a first sheet's XML (the part "xl/worksheets/sheet1.xml") and, when given, the
// shared strings' XML.
inline QByteArray workbook(const QByteArray& sheet, const QByteArray& strings = {})
{
    QList<std::pair<QString, QByteArray>> parts {{QStringLiteral("[Content_Types].xml"), "<Types/>"},
        {QStringLiteral("xl/workbook.xml"), "<workbook/>"}, {QStringLiteral("xl/worksheets/sheet1.xml"), sheet}};
    // Empty strings leave the part out altogether; stringsXml({}) gives a part with an empty table
    // instead.
    if (!strings.isEmpty())
        parts.append({QStringLiteral("xl/sharedStrings.xml"), strings});
    return zipOf(parts);
}

inline QByteArray sheetXml(const QByteArray& rows)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        + rows + "</sheetData></worksheet>";
}

// Cells refer to items by position from 0: after "<si><t>a</t></si><si><t>b</t></si>", index 1
// means b.
inline QByteArray stringsXml(const QByteArray& items)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        + items + "</sst>";
}

} // namespace test
