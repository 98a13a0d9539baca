// Reading the first sheet of a 50,000-cell workbook (10,000 rows of five columns, half shared
// strings, half numbers) beside the floor of the same work: libarchive unpacking the same two
// parts and a QXmlStreamReader running through their tokens, alternated in the same run. The goal
// is at most 1.5 times the floor.
#include "Paired.h"
#include "core/apikeys/Spreadsheet.h"
#include "support/Workbook.h"

#include <QXmlStreamReader>
#include <archive.h>
#include <archive_entry.h>
#include <cstring>

namespace {

QByteArray makeWorkbook()
{
    QByteArray strings;
    for (int i = 0; i < 5000; ++i)
        strings += "<si><t>KEY_NAME_" + QByteArray::number(i) + "</t></si>";
    QByteArray rows;
    for (int r = 1; r <= 10000; ++r) {
        const QByteArray n = QByteArray::number(r);
        rows += "<row r=\"" + n + "\">";
        rows += "<c r=\"A" + n + "\" t=\"s\"><v>" + QByteArray::number(r % 5000) + "</v></c>";
        rows += "<c r=\"B" + n + "\" t=\"s\"><v>" + QByteArray::number((r * 7) % 5000) + "</v></c>";
        rows += "<c r=\"C" + n + "\"><v>" + QByteArray::number(r * 31) + "</v></c>";
        rows += "<c r=\"D" + n + "\" t=\"s\"><v>" + QByteArray::number((r * 13) % 5000) + "</v></c>";
        rows += "<c r=\"E" + n + "\"><v>" + QByteArray::number(r) + ".5</v></c>";
        rows += "</row>";
    }
    return test::workbook(test::sheetXml(rows), test::stringsXml(strings));
}

// The floor: both parts unpacked and every token of each read, nothing kept.
qint64 bare(const QByteArray& package)
{
    qint64 tokens = 0;
    archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    archive_read_open_memory(a, package.constData(), size_t(package.size()));
    archive_entry* entry = nullptr;
    while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
        const char* name = archive_entry_pathname(entry);
        if (std::strcmp(name, "xl/worksheets/sheet1.xml") != 0 && std::strcmp(name, "xl/sharedStrings.xml") != 0) {
            archive_read_data_skip(a);
            continue;
        }
        QByteArray part;
        char buffer[64 * 1024];
        la_ssize_t got;
        while ((got = archive_read_data(a, buffer, sizeof buffer)) > 0)
            part.append(buffer, qsizetype(got));
        QXmlStreamReader xml(part);
        while (!xml.atEnd()) {
            xml.readNext();
            ++tokens;
        }
    }
    archive_read_free(a);
    return tokens;
}

void BM_SpreadsheetRows(benchmark::State& state)
{
    const QByteArray package = makeWorkbook();
    for (auto _ : state) {
        const bench::Pair pair = bench::paired(
            20, [&] { benchmark::DoNotOptimize(Spreadsheet::read(package)); },
            [&] { benchmark::DoNotOptimize(bare(package)); });
        bench::row(state, "Spreadsheet::rows, 50,000 cells", pair, 1.5);
    }
}
BENCHMARK(BM_SpreadsheetRows)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
