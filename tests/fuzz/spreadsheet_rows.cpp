// Any bytes as a workbook: the read either fails with the spreadsheet's own error or gives rows
// within the limits, none wider than the last column.
//
// The first byte chooses the form. Even: the rest is the package as it came. Odd: the rest is the
// worksheet's XML, then (after a NUL) the shared strings' XML, packed here into a sound zip, so
// that mutations reach the XML readers rather than dying on the zip's checksums.
#include "core/VaultError.h"
#include "core/apikeys/Spreadsheet.h"

#include <archive.h>
#include <archive_entry.h>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

void add(archive* zip, const char* name, const QByteArray& bytes)
{
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
    archive_entry_set_pathname(entry.get(), name);
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), bytes.size());
    archive_write_header(zip, entry.get());
    archive_write_data(zip, bytes.constData(), size_t(bytes.size()));
}

QByteArray package(const QByteArray& sheet, const std::optional<QByteArray>& strings)
{
    std::vector<char> buffer(size_t(sheet.size() + (strings ? strings->size() : 0)) + 4096);
    size_t used = 0;
    std::unique_ptr<archive, decltype(&archive_write_free)> zip(archive_write_new(), &archive_write_free);
    archive_write_set_format_zip(zip.get());
    archive_write_zip_set_compression_store(zip.get());
    archive_write_open_memory(zip.get(), buffer.data(), buffer.size(), &used);
    add(zip.get(), "xl/worksheets/sheet1.xml", sheet);
    if (strings)
        add(zip.get(), "xl/sharedStrings.xml", *strings);
    archive_write_close(zip.get());
    return QByteArray(buffer.data(), qsizetype(used));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] % 2 == 1) {
        const qsizetype nul = bytes.indexOf('\0');
        bytes = nul < 0 ? package(bytes, std::nullopt) : package(bytes.left(nul), bytes.mid(nul + 1));
    }
    Spreadsheet::Limits limits;
    // Small enough that a short input can pass them.
    limits.columns = 64;
    limits.rows = 200;
    limits.cells = 4000;
    limits.sharedStrings = 500;
    try {
        const QList<QStringList> rows = Spreadsheet::read(bytes, limits);
        if (rows.size() > limits.rows)
            __builtin_trap();
        qint64 cells = 0;
        for (const QStringList& row : rows) {
            if (row.size() > limits.columns)
                __builtin_trap();
            cells += row.size();
        }
        if (cells > limits.cells)
            __builtin_trap();
    } catch (const VaultError& error) {
        if (error.kind() != VaultError::Case::server)
            __builtin_trap();
    }
    return 0;
}
