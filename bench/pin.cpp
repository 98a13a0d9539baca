// One PIN unlock end to end against a software TPM: the record read from the store, the try noted
// before the chip is asked, the key rebuilt on the chip's thread, its authorisation derived from
// the PIN and its agreement made in the TPM over the encrypting salted session, the box opened and
// the count set back. The bare side is plain ESAPI and OpenSSL doing the chip's necessary work the
// same way (connect, storage key, salted session, load, PBKDF2, ECDH), so the difference is what
// this program adds on top of the chip's and the derivation's.
#include "Paired.h"
#include "app/unlock/PinUnlock.h"
#include "platform/crypto/Keys.h"
#include "platform/hardware/HardwareKeys.h"
#include "support/PlainTpm.h"
#include "support/RunTask.h"
#include "support/SoftwareTpm.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

void BM_PinUnlockOverTheTpm(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "bench_pin";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    test::SoftwareTpm tpm;
    QString why;
    if (!test::SoftwareTpm::installed() || !tpm.start(&why)) {
        state.SkipWithError("swtpm is not installed or did not start");
        return;
    }
    const QString email = QStringLiteral("bench@example.org");
    const QString password = QStringLiteral("correct horse battery");
    const QString pin = QStringLiteral("493817");
    auto chip = std::make_shared<TpmHardwareKeys>(tpm.tcti());
    PinUnlock unlock(std::make_shared<MemorySecretStore>(), chip, false);
    test::runTask(unlock.turnOn(email, password, pin));
    const HardwareKeys::Made made = chip->makeForPin(pin);
    const QByteArray peer = Crypto::P256::generate().publicKey;

    for (auto _ : state) {
        const bench::Pair pair = bench::paired(
            20,
            [&] {
                if (test::runTask(unlock.password(email, pin)) != password)
                    std::abort();
            },
            [&] { benchmark::DoNotOptimize(test::PlainTpm::agreeOverSession(tpm.tcti(), made.data, pin, peer)); });
        const double overMs = (pair.project.median - pair.bare.median) * 1e3;
        state.counters["projectMs"] = pair.project.median * 1e3;
        state.counters["bareMs"] = pair.bare.median * 1e3;
        state.counters["overMs"] = overMs;
        bench::row("PIN unlock over the TPM's own work, ms", bench::milliseconds(pair.project),
            bench::milliseconds(pair.bare), overMs, 300, true);
    }
}
BENCHMARK(BM_PinUnlockOverTheTpm)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
