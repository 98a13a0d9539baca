// Reading a 20,000-row password export (about 2 MB) and grouping its records against a vault of
// 10,000 entries. The reader's figures stand beside a bare scan of the same bytes that only counts
// commas and line feeds, measured in the same run (ofBareScan: time over the bare scan's time);
// heldOfInput is the heap the rows or records keep over the size of the text they came from.
// The review sheet opens on two hard files, one note cell of a megabyte and a file just under the
// size cap (time against 2 s, peak memory against 10 times the file), each beside a bare side that
// decodes the file and reads its rows and records, the least any review has to do.
#include "Paired.h"
#include "PeakMemory.h"
#include "WidgetsMain.h"
#include "app/session/VaultSession.h"
#include "core/import/VaultImport.h"
#include "core/import/VaultImportColumns.h"
#include "core/import/VaultImportReview.h"
#include "core/sites/VaultDomains.h"
#include "core/sites/VaultSites.h"
#include "import/sheets/ImportReviewSheet.h"
#include "import/sheets/ImportSheet.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QUuid>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <chrono>
#include <malloc.h>

namespace {

using Clock = std::chrono::steady_clock;

// Account i of the export: a few hundred sites, some sub-domains, a quoted note now and then.
QString exportRow(int i)
{
    const QString site = QStringLiteral("site%1.example.com").arg(i % 700);
    const QString host = i % 3 == 0 ? QStringLiteral("login.") + site : site;
    QString note = i % 10 == 0 ? QStringLiteral("\"Security question: \"\"first pet\"\", answer, Rex\"")
                               : QStringLiteral("kept since %1").arg(2000 + i % 25);
    return QStringLiteral("Account %1,https://%2/signin?from=export,user%1@mail.example.org,Pw-%3-x!Q7,%4\n")
        .arg(i)
        .arg(host)
        .arg(quint32(i) * 2654435761u, 8, 16, QLatin1Char('0'))
        .arg(note);
}

struct Setup {
    QString text;
    QByteArray utf8;
    QList<VaultRecord> records;
    QList<VaultEntry> vault;
    double bareSeconds = 0;

    Setup()
    {
        if (!VaultDomains::isLoaded())
            VaultDomains::load(QString::fromLatin1(VaultDomains::bundledList));
        text = QStringLiteral("name,url,username,password,note\n");
        for (int i = 0; i < 20000; ++i)
            text += exportRow(i);
        utf8 = text.toUtf8();
        records = VaultImport::read(text);

        // Half the vault holds accounts of the file (every other one with another password), half
        // holds accounts of its own.
        for (int i = 0; i < 10000; ++i) {
            VaultEntry entry;
            entry.id = QUuid::createUuid();
            entry.space = QStringLiteral("vault");
            if (i % 2 == 0) {
                entry.record = records[i * 2];
                if (i % 4 == 0)
                    entry.record = VaultSites::withPassword(entry.record, QStringLiteral("older"), 0);
            } else {
                entry.record = VaultRecord(VaultRecord::Kind::login, QStringLiteral("Own %1").arg(i),
                    QList<VaultRecord::Field> {{QStringLiteral("Website"), QStringLiteral("own%1.example.net").arg(i)},
                        {QStringLiteral("Username"), QStringLiteral("me")},
                        {QStringLiteral("Password"), QStringLiteral("p%1").arg(i), true}});
            }
            vault.append(entry);
        }

        bareSeconds = 1e9;
        for (int run = 0; run < 50; ++run) {
            const auto start = Clock::now();
            benchmark::DoNotOptimize(bareScan(utf8));
            bareSeconds = std::min(bareSeconds, std::chrono::duration<double>(Clock::now() - start).count());
        }
    }

    // The floor: one pass over the bytes, counting the two characters that shape a CSV file.
    [[gnu::noinline]] static qsizetype bareScan(const QByteArray& bytes)
    {
        qsizetype found = 0;
        for (const char c : bytes)
            found += (c == ',') | (c == '\n');
        return found;
    }
};

Setup& setup()
{
    static Setup s;
    return s;
}

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// Runs `work` once per iteration, timing each run, and reports it against the bare scan.
template <class Work> void againstBareScan(benchmark::State& state, Work work)
{
    Setup& s = setup();
    double seconds = 0;
    size_t held = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        const auto start = Clock::now();
        auto result = work(s);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        held = heapInUse() - before;
        benchmark::DoNotOptimize(result);
    }
    state.counters["ofBareScan"] = seconds / double(state.iterations()) / s.bareSeconds;
    state.counters["bareScanMs"] = s.bareSeconds * 1e3;
    state.counters["heldOfInput"] = double(held) / double(s.utf8.size());
    state.SetBytesProcessed(state.iterations() * s.utf8.size());
}

void BM_BareScan(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state)
        benchmark::DoNotOptimize(Setup::bareScan(s.utf8));
    state.SetBytesProcessed(state.iterations() * s.utf8.size());
}
BENCHMARK(BM_BareScan)->Unit(benchmark::kMillisecond);

// The whole file as the import sheet gets it: UTF-8 bytes decoded, then the rows.
void BM_Rows(benchmark::State& state)
{
    againstBareScan(state, [](const Setup& s) { return VaultImport::rows(QString::fromUtf8(s.utf8)); });
}
BENCHMARK(BM_Rows)->Unit(benchmark::kMillisecond);

void BM_Read(benchmark::State& state)
{
    againstBareScan(state, [](const Setup& s) { return VaultImport::read(QString::fromUtf8(s.utf8)); });
}
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);

// 20,000 records against 10,000 entries (goal: under 200 ms).
void BM_Items(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state)
        benchmark::DoNotOptimize(VaultImportReview::items(s.records, s.vault));
    state.counters["records"] = double(s.records.size());
    state.counters["entries"] = double(s.vault.size());
}
BENCHMARK(BM_Items)->Unit(benchmark::kMillisecond);

// The review as a person meets it: the file picked on the import sheet (read from disk, decoded,
// checked), the review presented with its columns, then the step that decides what comes in, every
// event handled.
struct Review {
    VaultSession session {VaultSession::Hooks {}};
    QWidget window;
    QPointer<ImportSheet> picker;
    QPointer<Sheet> review;

    Review()
    {
        window.resize(1000, 800);
        window.show();
        picker = ImportSheet::openOver(&window, session);
    }
    ~Review()
    {
        close();
        if (picker)
            picker->dismiss();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void open(const QString& path)
    {
        picker->read(path);
        QCoreApplication::processEvents();
        review = Sheet::openSheets().last();
        auto* sheet = qobject_cast<ImportReviewSheet*>(review.data());
        if (!sheet)
            std::abort(); // the file was refused: there is nothing to measure
        auto step = sheet->next();
        Q_UNUSED(step);
        QCoreApplication::processEvents();
    }

    // Closing is not part of the figure: it runs before each sample, untimed.
    void close()
    {
        if (review)
            review->dismiss();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
};

// The plainest way through the same file: read, decoded, its rows read and made records.
void bareReview(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        std::abort();
    const QList<QStringList> rows = VaultImport::rows(QString::fromUtf8(in.readAll()));
    benchmark::DoNotOptimize(VaultImportColumns::records(rows.mid(1), VaultImportColumns::guess(rows.first())));
}

// `memoryGoal`: the most peak memory over the file's size that passes; NaN for none.
void reviewOf(benchmark::State& state, const std::string& figure, const QByteArray& bytes, double memoryGoal)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.csv"));
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            std::abort();
    }
    Review review;
    for (auto _ : state) {
        const bench::Pair pair
            = bench::paired(3, [&] { review.open(path); }, [&] { bareReview(path); }, [&] { review.close(); });
        review.close();
        bench::row(state, figure + " (time)", pair, NAN);
        bench::row(figure + " within 2 s", bench::milliseconds(pair.project), "2000 ms", pair.project.median / 2.0,
            1.0, true);
        // The heap the timed rounds freed goes back to the system first, so the peak is the review's own.
        malloc_trim(0);
        PeakMemory peak;
        review.open(path);
        const double mib = peak.stopMiB();
        review.close();
        const double fileMiB = double(bytes.size()) / (1 << 20);
        state.counters["peakMiB"] = mib;
        bench::row(figure + " peak memory over the file", std::to_string(mib) + " MiB", std::to_string(fileMiB) + " MiB",
            mib / fileMiB, memoryGoal, true);
    }
}

void BM_ReviewOfAMegabyteCell(benchmark::State& state)
{
    QByteArray file = "name,url,username,password,note\n";
    file += "Bank,https://bank.example.com,me,Pw-1!x,\"" + QByteArray(1 << 20, 'a') + "\"\n";
    file += "Mail,https://mail.example.com,me,Pw-2!x,short\n";
    reviewOf(state, "review of a 1 MB cell", file, 10);
}
BENCHMARK(BM_ReviewOfAMegabyteCell)->Unit(benchmark::kMillisecond)->Iterations(1);

// Just under the size cap: 16,000 logins with notes of a couple of kilobytes, every hundredth a
// long one (150 KB), as an export of a manager used for notes too comes out.
void BM_ReviewOfA31MegabyteFile(benchmark::State& state)
{
    QByteArray file = "name,url,username,password,note\n";
    for (int i = 0; file.size() < (31 << 20); ++i) {
        QByteArray row = exportRow(i).toUtf8();
        row.chop(1);
        row += " " + QByteArray(i % 100 == 0 ? 150000 : 1200 + i % 1000, char('a' + i % 26)) + "\n";
        file += row;
    }
    reviewOf(state, "review of a 31 MB file", file, 10);
}
BENCHMARK(BM_ReviewOfA31MegabyteFile)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same size in 330,000 short rows: the review holds every row as its cells and each item as
// the rows it comes from (records are made only to show or bring in), so the per-row overhead, not
// the text, sets the memory; that figure has no goal here yet.
void BM_ReviewOf330000ShortRows(benchmark::State& state)
{
    QByteArray file = "name,url,username,password,note\n";
    for (int i = 0; file.size() < (31 << 20); ++i)
        file += exportRow(i).toUtf8();
    reviewOf(state, "review of 31 MB in short rows", file, NAN);
}
BENCHMARK(BM_ReviewOf330000ShortRows)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
