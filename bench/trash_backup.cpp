// Backing up Trash items through the local test store, end to end: zipping (folders), hashing,
// locking, opening again and comparing, hashing the locked copy, "put", the streamed upload and
// "commit". Each figure stands beside bare AES-256-GCM over the same bytes measured in the same
// run (ofBareAes), with the most resident memory the backup added at any moment (peakExtraMiB):
// a 256 MiB file, and a folder of 2,000 small files.
#include "BenchStore.h"
#include "trash/engine/TrashBackup.h"
#include "trash/services/VaultTrashCloud.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {

class NoPause : public TrashConditions {
public:
    std::optional<QString> pauseReason() const override { return std::nullopt; }
};

struct Setup : BenchStore {
    std::shared_ptr<VaultTrashCloud> cloud;
    std::unique_ptr<TrashBackup> engine;

    Setup()
        : BenchStore("bench_trash_backup")
    {
        cloud = std::make_shared<VaultTrashCloud>(test::runTask(me->account->space(VaultTrashCloud::space)));
        TrashBackup::Config config {root.filePath(QStringLiteral("Trash")), root.filePath(QStringLiteral("support")),
            root.filePath(QStringLiteral("work"))};
        QDir().mkpath(config.trash + QStringLiteral("/files"));
        engine = std::make_unique<TrashBackup>(config, cloud, std::make_shared<NoPause>());
    }

    QString inTrash(const QString& name) const { return root.filePath(QStringLiteral("Trash/files/") + name); }

    static void write(const QString& path, qint64 size)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QByteArray block(qMin<qint64>(size, 4 << 20), Qt::Uninitialized);
        for (qint64 done = 0; done < size; done += block.size()) {
            RAND_bytes(reinterpret_cast<unsigned char*>(block.data()), int(block.size()));
            file.write(block.constData(), qMin<qint64>(block.size(), size - done));
        }
    }

    TrashBackup::Item item(const QString& name) const
    {
        for (const TrashBackup::Item& i : engine->scan())
            if (i.name == name)
                return i;
        return {};
    }

    void purgeBackups() const
    {
        for (const VaultEntry& entry : test::runTask(cloud->list()))
            test::runTask(cloud->deleteEntry(entry));
    }
};

Setup& setup()
{
    static Setup s;
    return s;
}

void measure(benchmark::State& state, const TrashBackup::Item& item)
{
    Setup& s = setup();
    measureAgainstAes(
        state, item.size, s.bareAesBytesPerSecond,
        [&] { return test::runTask(s.engine->backUp(item, TrashRoom {true, 0}), 600000); },
        [&](qint64) { s.purgeBackups(); });
}

void BM_BackUpFile(benchmark::State& state)
{
    Setup& s = setup();
    const QString name = QStringLiteral("big-%1.bin").arg(state.range(0));
    if (!QFile::exists(s.inTrash(name)))
        Setup::write(s.inTrash(name), state.range(0) << 20);
    measure(state, s.item(name));
}
BENCHMARK(BM_BackUpFile)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_BackUpFolderOfSmallFiles(benchmark::State& state)
{
    Setup& s = setup();
    const QString name = QStringLiteral("Small files");
    if (!QFileInfo::exists(s.inTrash(name)))
        for (int i = 0; i < state.range(0); ++i)
            Setup::write(s.inTrash(name + QStringLiteral("/%1/file-%2.txt").arg(i / 100).arg(i)), 4096);
    measure(state, s.item(name));
}
BENCHMARK(BM_BackUpFolderOfSmallFiles)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
