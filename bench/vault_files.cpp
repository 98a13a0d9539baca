// Files: locking a 256 MiB file beside a bare program that does AES-256-GCM with the same reads
// and writes, run in alternation; storing and restoring a file through the local test store end to
// end (locking on the thread pool, "put", the streamed upload, "commit", then "download", the
// streamed download, opening and the move into the target folder), each beside that bare lock run
// in alternation with it; the transport alone in MB/s beside a plain cpp-httplib PUT and GET of
// the same bytes to the same store; and the most resident memory each operation
// added at any moment (peakExtraMiB), for 64 and 256 MiB, so that it can be seen to stay flat in
// the file size.
#include "BuildPath.h"
#include "Paired.h"
#include "PeakMemory.h"
#include "core/files/VaultFiles.h"
#include "platform/Codec.h"
#include "platform/crypto/Hash.h"
#include "support/Accounts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <httplib.h>
#include <malloc.h>
#include <map>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <thread>
#include <unistd.h>

namespace {

using Json = nlohmann::ordered_json;

// Everything on tmpfs, so that the figures are the code's and not the disk's: the store's
// database and files, the application's private temporary folder, the files stored and restored.
struct Setup {
    QTemporaryDir root {QStringLiteral("/dev/shm/rariv-bench-XXXXXX")};
    std::unique_ptr<test::TestStore> store;
    std::optional<test::Signup> me;
    std::optional<VaultSpace> vault;
    QString target = root.filePath(QStringLiteral("restored"));
    std::map<qint64, QString> plain;
    std::map<qint64, VaultEntry> stored;

    Setup()
    {
        static int argc = 1;
        static char name[] = "bench_vault_files";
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

// Timed rounds per figure: nine, so that the median holds on a machine that others load too.
constexpr int rounds = 9;

// The bare program: read 4 MiB, seal it with AES-256-GCM under a fresh nonce and its piece label,
// write nonce, ciphertext and tag; nothing of the project.
class BareLock {
public:
    BareLock()
        : m_cipher(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr))
        , m_ctx(EVP_CIPHER_CTX_new())
        , m_buffer(12 + (4 << 20) + 16)
    {
        RAND_bytes(m_key, sizeof m_key);
    }
    ~BareLock()
    {
        EVP_CIPHER_CTX_free(m_ctx);
        EVP_CIPHER_free(m_cipher);
    }

    void run(const QString& source, const QString& destination)
    {
        const int in = ::open(source.toLocal8Bit().constData(), O_RDONLY);
        const int out = ::open(destination.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        unsigned char* plain = m_buffer.data() + 12;
        (void)!::write(out, "QVF1", 4);
        for (long index = 0;; ++index) {
            ssize_t n = 0;
            while (n < (4 << 20)) {
                const ssize_t r = ::read(in, plain + n, size_t((4 << 20) - n));
                if (r <= 0)
                    break;
                n += r;
            }
            if (n == 0)
                break;
            RAND_bytes(m_buffer.data(), 12);
            const std::string label = "QV1 file:bench:" + std::to_string(index) + ":0";
            int length = 0;
            EVP_EncryptInit_ex2(m_ctx, m_cipher, m_key, m_buffer.data(), nullptr);
            EVP_EncryptUpdate(m_ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(label.data()),
                int(label.size()));
            EVP_EncryptUpdate(m_ctx, plain, &length, plain, int(n));
            EVP_EncryptFinal_ex(m_ctx, plain + n, &length);
            EVP_CIPHER_CTX_ctrl(m_ctx, EVP_CTRL_AEAD_GET_TAG, 16, plain + n);
            (void)!::write(out, m_buffer.data(), size_t(n) + 28);
        }
        ::fsync(out);
        ::close(out);
        ::close(in);
    }

private:
    EVP_CIPHER* m_cipher;
    EVP_CIPHER_CTX* m_ctx;
    std::vector<unsigned char> m_buffer;
    unsigned char m_key[32];
};

// Runs `operation` and the bare lock of a file of the same size in alternation, then once more
// while sampling memory; `tidy` gets the operation's result untimed. Reports the operation's speed
// over the bare lock's (1 is as fast as the floor).
template <class Operation, class Tidy>
void measure(benchmark::State& state, const std::string& figure, qint64 size, Operation operation, Tidy tidy,
    std::optional<double> goal = std::nullopt)
{
    Setup& s = setup();
    const QString& plain = s.plainFile(size);
    const QString bareOut = s.root.filePath(QStringLiteral("bare-locked"));
    BareLock bare;
    std::vector<double> project, floor;
    double peak = 0;
    const auto runProject = [&] {
        QElapsedTimer timer;
        timer.start();
        auto result = operation();
        project.push_back(double(timer.nsecsElapsed()) / 1e9);
        tidy(result);
    };
    const auto runBare = [&] {
        floor.push_back(bench::secondsOf([&] { bare.run(plain, bareOut); }));
        QFile::remove(bareOut);
    };
    for (auto _ : state) {
        // Bare first every other round, so that neither side always runs on a warmer cache.
        for (int round = 0; round < rounds; ++round) {
            if (round % 2) {
                runBare();
                runProject();
            } else {
                runProject();
                runBare();
            }
        }
        // Memory is sampled in a round of its own: the sampler's reads of /proc would otherwise
        // weigh on the timed side only.
        PeakMemory memory;
        auto result = operation();
        peak = memory.stopMiB();
        tidy(result);
    }
    const bench::Spread p = bench::spreadOf(project);
    const bench::Spread b = bench::spreadOf(floor);
    const double mib = double(size) / (1 << 20);
    state.counters["MiBps"] = mib / p.median;
    state.counters["bareMiBps"] = mib / b.median;
    state.counters["ofBare"] = b.median / p.median;
    state.counters["peakExtraMiB"] = peak;
    char projectText[80], bareText[64];
    std::snprintf(
        projectText, sizeof projectText, "%.0f MiB/s (best %.0f), peak +%.0f MiB", mib / p.median, mib / p.min, peak);
    std::snprintf(bareText, sizeof bareText, "%.0f MiB/s (best %.0f)", mib / b.median, mib / b.min);
    bench::row(figure, projectText, bareText, b.median / p.median, goal.value_or(std::nan("")), false);
}

// The transport alone, in MB/s (10^6 bytes), against its goal, beside a plain client moving the
// same bytes to or from the same store, rounds alternated. `bare` returns the seconds its timed
// part took (the store's signed address is fetched untimed).
template <class Operation, class Tidy, class Bare>
void measureTransport(
    benchmark::State& state, const std::string& figure, qint64 size, Operation operation, Tidy tidy, Bare bare)
{
    std::vector<double> seconds, floor;
    const auto runProject = [&] {
        QElapsedTimer timer;
        timer.start();
        auto result = operation();
        seconds.push_back(double(timer.nsecsElapsed()) / 1e9);
        tidy(result);
    };
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            if (round % 2) {
                floor.push_back(bare());
                runProject();
            } else {
                runProject();
                floor.push_back(bare());
            }
        }
    }
    const bench::Spread t = bench::spreadOf(seconds);
    const bench::Spread b = bench::spreadOf(floor);
    const double mb = double(size) / 1e6;
    state.counters["MBps"] = mb / t.median;
    state.counters["bareMBps"] = mb / b.median;
    char project[64], bareText[64];
    std::snprintf(project, sizeof project, "%.0f MB/s (best %.0f)", mb / t.median, mb / t.min);
    std::snprintf(bareText, sizeof bareText, "%.0f MB/s (best %.0f)", mb / b.median, mb / b.min);
    bench::row(figure, project, bareText, mb / t.median, 500, false);
}

// The plain client: one cpp-httplib connection to the store, the file read and written with
// read(2) and write(2) in 1 MiB pieces.
std::unique_ptr<httplib::Client> plainClient(const QUrl& url)
{
    auto client = std::make_unique<httplib::Client>(url.host().toStdString(), url.port());
    client->set_read_timeout(60);
    client->set_write_timeout(60);
    return client;
}

std::string pathAndQuery(const QUrl& url)
{
    return url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).toStdString();
}

// PUTs `file` to `address` (from the store's "put"); seconds, or a huge figure on failure.
double barePut(const QString& file, const QString& address, qint64 size)
{
    const QUrl url(address);
    const auto client = plainClient(url);
    const int in = ::open(file.toLocal8Bit().constData(), O_RDONLY);
    std::vector<char> piece(1 << 20);
    bool ok = false;
    const double seconds = bench::secondsOf([&] {
        const httplib::Result answer = client->Put(pathAndQuery(url), size_t(size),
            [&](size_t, size_t, httplib::DataSink& sink) {
                const ssize_t n = ::read(in, piece.data(), piece.size());
                if (n <= 0)
                    return false;
                return sink.write(piece.data(), size_t(n));
            },
            "application/octet-stream");
        ok = answer && answer->status / 100 == 2;
    });
    ::close(in);
    return ok ? seconds : 1e9;
}

// GETs `address` into `file`; seconds, or a huge figure on failure.
double bareGet(const QString& address, const QString& file)
{
    const QUrl url(address);
    const auto client = plainClient(url);
    const int out = ::open(file.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    bool ok = false;
    const double seconds = bench::secondsOf([&] {
        // The bytes as they are stored: no compression asked for, as the project asks for none.
        const httplib::Headers identity {{"Accept-Encoding", "identity"}};
        const httplib::Result answer = client->Get(pathAndQuery(url), identity, [&](const char* data, size_t length) {
            return ::write(out, data, length) == ssize_t(length);
        });
        ok = answer && answer->status == 200;
    });
    ::close(out);
    QFile::remove(file);
    return ok ? seconds : 1e9;
}

void BM_LockFile(benchmark::State& state)
{
    Setup& s = setup();
    const qint64 size = 256LL << 20;
    const QString locked = s.root.filePath(QStringLiteral("locked-by-project"));
    const QUuid id = QUuid::createUuid();
    const VaultCrypto::SymmetricKey key = VaultCrypto::newKey();
    measure(
        state, "locking a 256 MiB file (speed over the bare lock)", size,
        [&] {
            VaultCrypto::lockFile(s.plainFile(size), locked, id, key);
            return true;
        },
        [&](bool) { QFile::remove(locked); }, 0.9);
}
BENCHMARK(BM_LockFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_StoreFile(benchmark::State& state)
{
    Setup& s = setup();
    const qint64 size = state.range(0) << 20;
    const QString& file = s.plainFile(size);
    measure(
        state, "storing a " + std::to_string(state.range(0)) + " MiB file (speed over the bare lock)", size,
        [&] { return test::runTask(s.vault->saveFile(file)); },
        [&](const VaultEntry& entry) { test::runTask(s.vault->purge(entry)); });
}
BENCHMARK(BM_StoreFile)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_RestoreFile(benchmark::State& state)
{
    Setup& s = setup();
    const qint64 size = state.range(0) << 20;
    const VaultEntry& entry = s.storedFile(size);
    measure(
        state, "restoring a " + std::to_string(state.range(0)) + " MiB file (speed over the bare lock)", size,
        [&] { return test::runTask(s.vault->restore(entry, s.target)); }, [&](const QString&) { s.clearTarget(); });
}
BENCHMARK(BM_RestoreFile)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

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
    const qint64 lockedSize = QFileInfo(locked).size(); // the bytes that travel
    QString digest;
    {
        QFile file(locked);
        file.open(QIODevice::ReadOnly);
        digest = Codec::hex(Crypto::sha256(file.readAll()));
    }
    const VaultRecord record(VaultRecord::Kind::file, QStringLiteral("bench"), QList<VaultRecord::Field>(), QString(),
        VaultRecord::FileInfo {QStringLiteral("bench"), size});
    measureTransport(
        state, "file bytes up to the test store on loopback (MB/s)", size,
        [&] { return test::runTask(s.vault->sendLocked(locked, id, key, record, digest)); },
        [&](const VaultEntry& entry) { test::runTask(s.vault->purge(entry)); },
        [&] {
            // The same announced upload the project makes, untimed; then only the bytes.
            const QUuid bareId = QUuid::createUuid();
            Json body = s.vault->lockedBody(record, bareId, key);
            body["type"] = "file";
            body["size"] = lockedSize;
            body["sha256"] = digest.toStdString();
            const Json announced = test::runTask(s.me->account->api().call(QStringLiteral("put"), body));
            const QString address = QString::fromStdString(announced["upload"]["url"].get<std::string>());
            const double seconds = barePut(locked, address, lockedSize);
            // Committed and purged untimed, as the project's side is, so no upload is left behind.
            Json commit = Json::object();
            commit["id"] = VaultCrypto::idText(bareId).toStdString();
            commit["sha256"] = digest.toStdString();
            test::runTask(s.me->account->api().call(QStringLiteral("commit"), commit));
            VaultEntry sent;
            sent.id = bareId;
            test::runTask(s.vault->purge(sent));
            return seconds;
        });
    QFile::remove(locked);
}
BENCHMARK(BM_SendLockedOnly)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_FetchLockedOnly(benchmark::State& state)
{
    Setup& s = setup();
    const qint64 size = state.range(0) << 20;
    const VaultEntry& entry = s.storedFile(size);
    measureTransport(
        state, "file bytes down from the test store on loopback (MB/s)", size,
        [&] { return test::runTask(s.vault->fetchLocked(entry)); },
        [](const QString& locked) { QFile::remove(locked); },
        [&] {
            Json body = Json::object();
            body["id"] = VaultCrypto::idText(entry.id).toStdString();
            const Json answer = test::runTask(s.me->account->api().call(QStringLiteral("download"), body));
            return bareGet(QString::fromStdString(answer["url"].get<std::string>()),
                s.root.filePath(QStringLiteral("bare-fetched")));
        });
}
BENCHMARK(BM_FetchLockedOnly)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
