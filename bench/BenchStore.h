#pragma once
// What the store benchmarks share: everything on tmpfs, so the figures are the code's and not the
// disk's (the store's database and files, the application's data and private temporary folder),
// the real test store with one signed-up account, and bare AES-256-GCM's speed measured in the
// same run as the floor every figure stands beside.
#include "BareAes.h"
#include "BuildPath.h"
#include "PeakMemory.h"
#include "support/Accounts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>
#include <optional>

struct BenchStore {
    QTemporaryDir root {QStringLiteral("/dev/shm/rariv-bench-XXXXXX")};
    std::unique_ptr<test::TestStore> store;
    std::optional<test::Signup> me;
    double bareAesBytesPerSecond = 0;

    explicit BenchStore(const char* program)
    {
        static int argc = 1;
        static char name[64];
        qstrncpy(name, program, sizeof name);
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        // Freed piece buffers go back to the system, so each run's buffers show while they live.
        mallopt(M_MMAP_THRESHOLD, 1 << 20);
        qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("TMPDIR", root.path().toLocal8Bit());
        if (qEnvironmentVariableIsEmpty("RARIV_TESTSTORE"))
            qputenv("RARIV_TESTSTORE", QByteArray::fromStdString(buildProgram(RARIV_TESTSTORE_PATH)));
        store = std::make_unique<test::TestStore>();
        me.emplace(test::signUp(*store, QStringLiteral("bench@example.org"), QStringLiteral("correct horse battery")));

        BareAesGcm aes;
        QElapsedTimer timer;
        timer.start();
        aes.run(256LL << 20);
        bareAesBytesPerSecond = double(256LL << 20) / (double(timer.nsecsElapsed()) / 1e9);
    }
};

// Times `operation` once per iteration while sampling memory (`tidy` gets its result untimed), and
// reports its speed beside bare AES (ofBareAes) and the most memory it added (peakExtraMiB).
template <class Operation, class Tidy>
void measureAgainstAes(benchmark::State& state, qint64 size, double bareAesBytesPerSecond, Operation operation, Tidy tidy)
{
    double seconds = 0;
    double peak = 0;
    for (auto _ : state) {
        PeakMemory memory;
        QElapsedTimer timer;
        timer.start();
        auto result = operation();
        seconds += double(timer.nsecsElapsed()) / 1e9;
        peak = std::max(peak, memory.stopMiB());
        state.PauseTiming();
        tidy(result);
        state.ResumeTiming();
    }
    const double bytesPerSecond = double(size) * double(state.iterations()) / seconds;
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["bareAesMiBps"] = bareAesBytesPerSecond / (1 << 20);
    state.counters["ofBareAes"] = bytesPerSecond / bareAesBytesPerSecond;
    state.counters["peakExtraMiB"] = peak;
}
