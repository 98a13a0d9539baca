// The whole health check over a vault of logins (20% sharing a password across sites, 5% weak,
// 2% leaked, 10% on sites that offer one-time codes), beside a bare loop that only walks the
// entries and takes each password's SHA-1 once, through one digest context kept for the walk.
// Goal: 10,000 logins under 100 ms and at most 3x the bare loop, growing linearly with the number
// of logins. The table's rows run the check as the session starts it: through the runner on the
// thread pool, its result handed back on the main thread.
#include "core/sites/VaultDomains.h"
#include "core/records/VaultEntry.h"
#include "health/HealthRunner.h"
#include "health/TwoStep.h"
#include "health/VaultHealth.h"
#include "Paired.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <benchmark/benchmark.h>
#include <chrono>
#include <openssl/evp.h>

namespace {

struct Vault {
    QList<VaultEntry> entries;
    QSet<QString> leaked;
};

const Vault& vault(int size)
{
    static QHash<int, Vault> made;
    if (made.contains(size))
        return made[size];
    if (!VaultDomains::isLoaded())
        VaultDomains::load(QString::fromLatin1(VaultDomains::bundledList));
    const QStringList twoStepSites {"github.com", "google.com", "dropbox.com", "paypal.com", "slack.com"};
    Vault v;
    for (int i = 0; i < size; ++i) {
        QString site = QStringLiteral("https://www.site%1.com/login").arg(i);
        if (i % 10 == 3)
            site = QStringLiteral("https://accounts%1.").arg(i) + twoStepSites[i % twoStepSites.size()];
        QString password = QStringLiteral("Unique-%1-Kx9!pQ").arg(i * 7919);
        if (i % 5 == 1)
            password = QStringLiteral("Shared-Family-%1!Zz").arg(i % 50); // 20% reused
        else if (i % 20 == 2)
            password = QStringLiteral("summer%1").arg(i % 100); // 5% weak
        VaultEntry e;
        e.id = QUuid::createUuid();
        e.space = QStringLiteral("vault");
        e.created = e.updated = 790'000'000 - i;
        e.record = VaultRecord(VaultRecord::Kind::login, QStringLiteral("Site %1").arg(i),
            QList<VaultRecord::Field> {{QStringLiteral("Website"), site},
                {QStringLiteral("Username"), QStringLiteral("user%1@example.com").arg(i % 997)},
                {QStringLiteral("Password"), password, true}});
        if (i % 50 == 7)
            v.leaked.insert(password); // 2% leaked
        v.entries.append(std::move(e));
    }
    made.insert(size, v);
    return made[size];
}

// The floor: walk the entries, read each password and hash it once, by the plainest means: one
// digest context for the whole walk, the digest into a buffer on the stack.
void bare(const QList<VaultEntry>& entries)
{
    static EVP_MD* const sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const QString label = QStringLiteral("Password");
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (const VaultEntry& e : entries) {
        const QByteArray password = e.record.value(label).value_or(QString()).toUtf8();
        EVP_DigestInit_ex2(ctx, sha1, nullptr);
        EVP_DigestUpdate(ctx, password.constData(), size_t(password.size()));
        EVP_DigestFinal_ex(ctx, digest, &length);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MD_CTX_free(ctx);
}

// The check as the session starts it after unlocking: a fresh runner (so an empty memo of the
// websites) runs it on the thread pool, and its findings come back on the main thread.
void sessionCheck(HealthRunner::Later& runner, const QList<VaultEntry>& entries, const QSet<QString>& leaked)
{
    QEventLoop loop;
    bool done = false;
    runner(entries, leaked, 800'000'000, [&](QList<VaultHealth::Finding> findings) {
        benchmark::DoNotOptimize(findings);
        done = true;
        loop.quit();
    });
    if (!done)
        loop.exec();
}

void startApplication()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

double bareSeconds(const QList<VaultEntry>& entries)
{
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        bare(entries);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void BM_HealthCheck(benchmark::State& state)
{
    const Vault& v = vault(int(state.range(0)));
    const TwoStep::Directory& twoStep = TwoStep::shipped();
    const double floor = bareSeconds(v.entries);
    // The session keeps a memo of the websites between runs; the first run fills it.
    VaultHealth::SiteMemo memo;
    const auto first = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(VaultHealth::check(v.entries, v.leaked, twoStep, 800'000'000, &memo));
    state.counters["first x bare"]
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count() / floor;
    double spent = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(VaultHealth::check(v.entries, v.leaked, twoStep, 800'000'000, &memo));
        spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["x bare"] = spent / double(state.iterations()) / floor;
    state.counters["bare ms"] = floor * 1000;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HealthCheck)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The table's rows for 10,000 logins: the check fresh (a new runner with an empty memo of the
// websites, as after unlocking) and with the session's memo filled (the same runner again), each
// against the bare walk, rounds alternated. The runners are made untimed: the session makes its
// own once, not per check.
void BM_HealthCheckRows(benchmark::State& state)
{
    startApplication();
    const Vault& v = vault(10000);
    TwoStep::shipped();
    constexpr int rounds = 15;
    // A new runner before every sample, made untimed, the last one going with its memo as a
    // session's does when it ends: one memo alive at a time, as in the application.
    HealthRunner::Later freshRunner;
    const auto anew = [&] {
        freshRunner = nullptr;
        freshRunner = HealthRunner::live();
    };
    HealthRunner::Later kept = HealthRunner::live();
    sessionCheck(kept, v.entries, v.leaked);
    for (auto _ : state) {
        const bench::Pair fresh = bench::paired(
            rounds, [&] { sessionCheck(freshRunner, v.entries, v.leaked); }, [&] { bare(v.entries); }, anew);
        bench::row(state, "health check, 10,000 logins, fresh", fresh, 3);
        const bench::Pair memo = bench::paired(
            rounds, [&] { sessionCheck(kept, v.entries, v.leaked); }, [&] { bare(v.entries); });
        bench::row("health check, 10,000 logins, with the session's memo", bench::milliseconds(memo.project),
            bench::milliseconds(memo.bare), memo.project.median / memo.bare.median, 3, true);
    }
}
BENCHMARK(BM_HealthCheckRows)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Bare(benchmark::State& state)
{
    const Vault& v = vault(int(state.range(0)));
    for (auto _ : state)
        bare(v.entries);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Bare)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace
