// The vault's cryptography next to the bare OpenSSL calls it is built on, in one run:
// derive against PBKDF2 alone at the same rounds, locking and unlocking a 256 MiB file against
// AES-256-GCM over 4 MiB buffers in memory, and sealing and opening 1 KiB values.
#include "BareAes.h"
#include "core/crypto/SecretKey.h"
#include "core/crypto/VaultCrypto.h"
#include "platform/crypto/Keys.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <string>

namespace {

// 268,435,456 bytes, which is 64 blocks of 4 MiB. Keep it a whole multiple of 4 MiB: the fixture
// writes whole blocks, so any other size would make the file longer than the byte count the
// benchmarks report.
constexpr qint64 fileSize = 256LL << 20;

// Finds the line that starts with the name and turns its kB figure into bytes: "VmRSS: 2048 kB"
// gives 2,097,152, as stoll skips the leading blanks and stops at the unit. Pass the colon too, so
// that a longer field name cannot match. Without a matching line the result is 0.
qint64 statusField(const char* name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name, 0) == 0)
            return std::stoll(line.substr(std::string(name).size())) * 1024;
    return 0;
}

// tmpfs when the machine has it, so the figures are the code's and not the disk's.
QString benchFolder()
{
    return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
}

// The order of the members matters: dir comes first because the three paths are built from it, and
// it is destroyed last, taking the folder and its files with it. The id and key are kept here
// because unlocking needs the same pair that locked the file.
struct Files {
    QTemporaryDir dir {benchFolder() + QStringLiteral("/rariv-bench-XXXXXX")};
    QString plain = dir.filePath(QStringLiteral("plain"));
    QString locked = dir.filePath(QStringLiteral("locked"));
    QString back = dir.filePath(QStringLiteral("back"));
    QUuid id = QUuid::createUuid();
    VaultCrypto::SymmetricKey key = VaultCrypto::newKey();

    Files()
    {
        // A fixed threshold keeps glibc from holding freed piece buffers in its heap, so that each
        // run's buffers show up in the resident size while they live.
        mallopt(M_MMAP_THRESHOLD, 1 << 20);
        QFile file(plain);
        file.open(QIODevice::WriteOnly);
        QByteArray block(4 << 20, Qt::Uninitialized);
        for (qint64 done = 0; done < fileSize; done += block.size()) {
            RAND_bytes(reinterpret_cast<unsigned char*>(block.data()), int(block.size()));
            file.write(block);
        }
        // Closing flushes what QFile still buffers, so that lockFile, which opens the file by its
        // path, finds all of it.
        file.close();
        // Locked once here for the unlock benchmark. The lock benchmark writes to back instead,
        // which leaves this copy intact.
        VaultCrypto::lockFile(plain, locked, id, key);
    }
};

// Built on the first call, so a run filtered to other benchmarks does not write the 256 MiB.
// Callers fetch it before their timed loop to keep that setup out of the figures.
Files& files()
{
    static Files f;
    return f;
}

void BM_Derive(benchmark::State& state)
{
    const SecretKey secretKey = SecretKey::make();
    const QByteArray salt = VaultCrypto::randomBytes(16);
    for (auto _ : state)
        benchmark::DoNotOptimize(VaultCrypto::derive(QStringLiteral("correct horse battery"), secretKey,
            QStringLiteral("alice@example.com"), salt, VaultCrypto::defaultRounds));
}
// The same ten iterations as the bare PBKDF2 run, so both medians of work cover equal rounds.
BENCHMARK(BM_Derive)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_BarePbkdf2(benchmark::State& state)
{
    // Fetched once outside the loop, so the algorithm look-up is not timed; the context is made
    // and freed inside it and is.
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "PBKDF2", nullptr);
    unsigned char salt[16];
    RAND_bytes(salt, sizeof salt);
    char password[] = "correct horse battery";
    // A variable and not a constant because the parameter below keeps a pointer to it, which must
    // stay valid until the derivation has run.
    unsigned int iterations = VaultCrypto::defaultRounds;
    for (auto _ : state) {
        EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
        const OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>("SHA256"), 0),
            OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, password, sizeof password - 1),
            OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt, sizeof salt),
            OSSL_PARAM_construct_uint(OSSL_KDF_PARAM_ITER, &iterations),
            OSSL_PARAM_construct_end(),
        };
        // 32 bytes are one SHA-256 output, so PBKDF2 goes through its rounds once; a 33rd byte
        // would double the work.
        unsigned char out[32];
        EVP_KDF_derive(ctx, out, sizeof out, params);
        benchmark::DoNotOptimize(out);
        EVP_KDF_CTX_free(ctx);
    }
    EVP_KDF_free(kdf);
}
BENCHMARK(BM_BarePbkdf2)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_BareAesGcm256MiB(benchmark::State& state)
{
    BareAesGcm aes;
    for (auto _ : state) {
        aes.run(fileSize);
        benchmark::DoNotOptimize(aes.tag());
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
}
// Wall-clock time, since the library's default goes by the main thread's CPU time and would miss
// waits on files and work on other threads.
BENCHMARK(BM_BareAesGcm256MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The most resident memory above the starting point seen at any piece of one run: the progress
// callback samples it once per piece, while the piece buffers are live.
template <typename Run> double peakExtraMiB(Run run)
{
    // Taken before the run, so memory the process already holds is left out. The peak starts at 0,
    // so a run that shrinks the process reports 0 and not a negative figure.
    const qint64 before = statusField("VmRSS:");
    qint64 peak = 0;
    run([&](double) { peak = std::max(peak, statusField("VmRSS:") - before); });
    return double(peak) / (1 << 20);
}

void BM_LockFile256MiB(benchmark::State& state)
{
    Files& f = files();
    for (auto _ : state)
        VaultCrypto::lockFile(f.plain, f.back, f.id, f.key);
    state.SetBytesProcessed(state.iterations() * fileSize);
    // A separate run after the timed loop, because reading /proc at each progress call would
    // otherwise count towards the throughput.
    state.counters["peakExtraMiB"]
        = peakExtraMiB([&](const auto& progress) { VaultCrypto::lockFile(f.plain, f.back, f.id, f.key, progress); });
}
BENCHMARK(BM_LockFile256MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnlockFile256MiB(benchmark::State& state)
{
    Files& f = files();
    for (auto _ : state)
        VaultCrypto::unlockFile(f.locked, f.back, f.id, f.key);
    state.SetBytesProcessed(state.iterations() * fileSize);
    state.counters["peakExtraMiB"]
        = peakExtraMiB([&](const auto& progress) { VaultCrypto::unlockFile(f.locked, f.back, f.id, f.key, progress); });
}

// The floor under both: copying the same file with the same 4 MiB reads and writes, no cipher.
void BM_CopyFile256MiB(benchmark::State& state)
{
    Files& f = files();
    std::vector<char> buffer(4 << 20);
    for (auto _ : state) {
        QFile in(f.plain), out(f.back);
        // Unbuffered on both files, so that QFile adds no copy through a buffer of its own and
        // each call moves up to 4 MiB.
        in.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
        // Ends on 0 at the end of the file and on -1 after a failed read; a full copy takes 64
        // passes.
        for (qint64 n; (n = in.read(buffer.data(), qint64(buffer.size()))) > 0;)
            out.write(buffer.data(), n);
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
}
BENCHMARK(BM_CopyFile256MiB)->Unit(benchmark::kMillisecond)->UseRealTime();
// Registered after the copy, and benchmarks run in the order of registration: lock, copy, unlock.
BENCHMARK(BM_UnlockFile256MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Seal1KiB(benchmark::State& state)
{
    const auto key = VaultCrypto::newKey();
    const QByteArray value = VaultCrypto::randomBytes(1024);
    // The label is made once, outside the loop; opening takes the same label as sealing.
    const QString label = QStringLiteral("data:") + VaultCrypto::idText(QUuid::createUuid());
    for (auto _ : state)
        benchmark::DoNotOptimize(VaultCrypto::seal(value, key, label));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Seal1KiB);

void BM_Open1KiB(benchmark::State& state)
{
    const auto key = VaultCrypto::newKey();
    const QString label = QStringLiteral("data:") + VaultCrypto::idText(QUuid::createUuid());
    const QString sealed = VaultCrypto::seal(VaultCrypto::randomBytes(1024), key, label);
    for (auto _ : state)
        benchmark::DoNotOptimize(VaultCrypto::open(sealed, key, label));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Open1KiB);

void BM_SealTo1KiB(benchmark::State& state)
{
    // Sealing takes just the public half of the pair; opening, below, takes the private half.
    const Crypto::KeyPair person = Crypto::X25519::generate();
    const QByteArray value = VaultCrypto::randomBytes(1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(VaultCrypto::sealTo(person.publicKey, value, QStringLiteral("share:x")));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SealTo1KiB);

void BM_OpenFrom1KiB(benchmark::State& state)
{
    const Crypto::KeyPair person = Crypto::X25519::generate();
    // Sealed once before the loop, so the loop times opening alone.
    const QString sealed
        = VaultCrypto::sealTo(person.publicKey, VaultCrypto::randomBytes(1024), QStringLiteral("share:x"));
    for (auto _ : state)
        benchmark::DoNotOptimize(VaultCrypto::openFrom(sealed, person.privateKey, QStringLiteral("share:x")));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenFrom1KiB);

} // namespace
