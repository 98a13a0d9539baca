// Storing and restoring a file through the local test store, end to end: locking on the thread
// pool, "put", the streamed upload, "commit", then "download", the streamed download, opening and
// the move into the target folder. Each figure stands beside bare AES-256-GCM measured in the same
// run (ofBareAes: end-to-end bytes per second over bare AES bytes per second), and the most
// resident memory the operation added at any moment (peakExtraMiB), for 64 and 256 MiB, so that
// it can be seen to stay flat in the file size.
#include "BenchStore.h"
#include "core/VaultFiles.h"
#include "platform/Codec.h"
#include "platform/crypto/Hash.h"
#include "support/Accounts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>
#include <malloc.h>
#include <map>
#include <thread>

namespace {

struct Setup : BenchStore {
    std::optional<VaultSpace> vault;
    QString target = root.filePath(QStringLiteral("restored"));
    std::map<qint64, QString> plain;
    std::map<qint64, VaultEntry> stored;

    Setup()
        : BenchStore("bench_vault_files")
    {
        vault.emplace(test::runTask(me->account->space(QStringLiteral("vault"))));
        QDir().mkpath(target);
    }

    const QString& plainFile(qint64 size)
    {
        QString& path = plain[size];
        if (path.isEmpty()) {
            path = root.filePath(QStringLiteral("plain-%1").arg(size));
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            QByteArray block(4 << 20, Qt::Uninitialized);
            for (qint64 done = 0; done < size; done += block.size()) {
                RAND_bytes(reinterpret_cast<unsigned char*>(block.data()), int(block.size()));
                file.write(block);
            }
        }
        return path;
    }

    const VaultEntry& storedFile(qint64 size)
    {
        if (!stored.count(size))
            stored.emplace(size, test::runTask(vault->saveFile(plainFile(size))));
        return stored.at(size);
    }

    void clearTarget() const
    {
        QDir dir(target);
        for (const QString& name : dir.entryList(QDir::Files))
            dir.remove(name);
    }
};

Setup& setup()
{
    static Setup s;
    return s;
}

template <class Operation, class Tidy>
void measure(benchmark::State& state, qint64 size, Operation operation, Tidy tidy)
{
    measureAgainstAes(state, size, setup().bareAesBytesPerSecond, operation, tidy);
}

void BM_StoreFile(benchmark::State& state)
{
    Setup& s = setup();
    const qint64 size = state.range(0) << 20;
    const QString& file = s.plainFile(size);
    measure(
        state, size, [&] { return test::runTask(s.vault->saveFile(file)); },
        [&](const VaultEntry& entry) { test::runTask(s.vault->purge(entry)); });
}
BENCHMARK(BM_StoreFile)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RestoreFile(benchmark::State& state)
{
    Setup& s = setup();
    const qint64 size = state.range(0) << 20;
    const VaultEntry& entry = s.storedFile(size);
    measure(
        state, size, [&] { return test::runTask(s.vault->restore(entry, s.target)); },
        [&](const QString&) { s.clearTarget(); });
}
BENCHMARK(BM_RestoreFile)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The transport alone, as a floor under the two above: sending a file that is already locked
// ("put", upload, "commit") and fetching an item's locked file, with no cryptography on our side.
void BM_SendLockedOnly(benchmark::State& state)
{
    Setup& s = setup();
    const qint64 size = state.range(0) << 20;
    const QString locked = s.root.filePath(QStringLiteral("locked-%1").arg(size));
    const QUuid id = QUuid::createUuid();
    const VaultCrypto::SymmetricKey key = VaultCrypto::newKey();
    VaultCrypto::lockFile(s.plainFile(size), locked, id, key);
    QString digest;
    {
        QFile file(locked);
        file.open(QIODevice::ReadOnly);
        digest = Codec::hex(Crypto::sha256(file.readAll()));
    }
    const VaultRecord record(VaultRecord::Kind::file, QStringLiteral("bench"), QList<VaultRecord::Field>(), QString(),
        VaultRecord::FileInfo {QStringLiteral("bench"), size});
    measure(
        state, size, [&] { return test::runTask(s.vault->sendLocked(locked, id, key, record, digest)); },
        [&](const VaultEntry& entry) { test::runTask(s.vault->purge(entry)); });
    QFile::remove(locked);
}
BENCHMARK(BM_SendLockedOnly)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FetchLockedOnly(benchmark::State& state)
{
    Setup& s = setup();
    const qint64 size = state.range(0) << 20;
    const VaultEntry& entry = s.storedFile(size);
    measure(
        state, size, [&] { return test::runTask(s.vault->fetchLocked(entry)); },
        [](const QString& locked) { QFile::remove(locked); });
}
BENCHMARK(BM_FetchLockedOnly)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
