// The import sheet's watch over a Downloads folder of 5,000 entries (4,900 other files, 50
// subfolders, 50 CSV files that are not password exports), beside a bare listing of the same
// folder with opendir and readdir in the same run (ofBareListing: a tick's time over the listing's).
// A tick runs every 1.5 seconds while the sheet waits; the goal is under 20 ms.
#include "import/files/ExportWatch.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <dirent.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Folder {
    QTemporaryDir root {QStringLiteral("/dev/shm/rariv-bench-XXXXXX")};
    QString path = root.path();
    double bareSeconds = 1e9;

    Folder()
    {
        for (int i = 0; i < 5000; ++i) {
            if (i % 100 == 0) {
                QDir(path).mkdir(QStringLiteral("folder %1").arg(i));
                continue;
            }
            const bool csv = i % 100 == 1;
            QFile file(QDir(path).filePath(csv ? QStringLiteral("report %1.csv").arg(i) : QStringLiteral("file %1.pdf").arg(i)));
            file.open(QIODevice::WriteOnly);
            file.write(csv ? QByteArray("month,total\nMay,12\n").repeated(50) : QByteArray(512, 'x'));
        }
        for (int run = 0; run < 50; ++run) {
            const auto start = Clock::now();
            benchmark::DoNotOptimize(bareListing(path));
            bareSeconds = std::min(bareSeconds, std::chrono::duration<double>(Clock::now() - start).count());
        }
    }

    [[gnu::noinline]] static int bareListing(const QString& folder)
    {
        DIR* dir = ::opendir(QFile::encodeName(folder).constData());
        int count = 0;
        while (::readdir(dir))
            ++count;
        ::closedir(dir);
        return count;
    }
};

Folder& folder()
{
    static Folder shared;
    return shared;
}

void watchTick(benchmark::State& state)
{
    Folder& f = folder();
    // Every file is newer than the mark: the CSV files are read on the first tick and passed over after.
    ExportWatch watch({f.path}, QDateTime::currentMSecsSinceEpoch() - 60000);
    benchmark::DoNotOptimize(watch.tick());
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(watch.tick());
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    const double perTick = seconds / double(state.iterations());
    state.counters["msPerTick"] = perTick * 1000;
    state.counters["ofBareListing"] = perTick / f.bareSeconds;
}
BENCHMARK(watchTick)->Unit(benchmark::kMillisecond);

void firstTick(benchmark::State& state)
{
    Folder& f = folder();
    double seconds = 0;
    for (auto _ : state) {
        ExportWatch watch({f.path}, QDateTime::currentMSecsSinceEpoch() - 60000);
        const auto start = Clock::now();
        benchmark::DoNotOptimize(watch.tick());
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    const double perTick = seconds / double(state.iterations());
    state.counters["msPerTick"] = perTick * 1000;
    state.counters["ofBareListing"] = perTick / f.bareSeconds;
}
BENCHMARK(firstTick)->Unit(benchmark::kMillisecond);

} // namespace
