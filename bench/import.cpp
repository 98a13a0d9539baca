// Reading a 20,000-row password export (about 2 MB) and grouping its records against a vault of
// 10,000 entries. The reader's figures stand beside a bare scan of the same bytes that only counts
// commas and line feeds, measured in the same run (ofBareScan: time over the bare scan's time);
// heldOfInput is the heap the rows or records keep over the size of the text they came from.
#include "core/import/VaultImport.h"
#include "core/import/VaultImportReview.h"
#include "core/sites/VaultDomains.h"
#include "core/sites/VaultSites.h"

#include <QUuid>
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

} // namespace
