// The whole health check over a vault of logins (20% sharing a password across sites, 5% weak,
// 2% leaked, 10% on sites that offer one-time codes), beside a bare loop that only walks the
// entries and takes each password's SHA-1 once. Goal: 10,000 logins under 100 ms and at most 3x
// the bare loop, growing linearly with the number of logins.
#include "core/sites/VaultDomains.h"
#include "core/records/VaultEntry.h"
#include "health/TwoStep.h"
#include "health/VaultHealth.h"
#include "platform/crypto/Hash.h"
#include "Paired.h"

#include <benchmark/benchmark.h>
#include <chrono>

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

// The floor: walk the entries, read each password and hash it once.
void bare(const QList<VaultEntry>& entries)
{
    for (const VaultEntry& e : entries) {
        const std::optional<QString> password = e.record.value(QStringLiteral("Password"));
        benchmark::DoNotOptimize(Crypto::sha1(password.value_or(QString()).toUtf8()));
    }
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

// The table's rows for 10,000 logins: the check fresh (an empty memo of the websites, as after
// unlocking) and with the session's memo filled, each against the bare walk, rounds alternated.
void BM_HealthCheckRows(benchmark::State& state)
{
    const Vault& v = vault(10000);
    const TwoStep::Directory& twoStep = TwoStep::shipped();
    VaultHealth::SiteMemo kept;
    benchmark::DoNotOptimize(VaultHealth::check(v.entries, v.leaked, twoStep, 800'000'000, &kept));
    for (auto _ : state) {
        const bench::Pair fresh = bench::paired(
            7,
            [&] {
                VaultHealth::SiteMemo memo;
                benchmark::DoNotOptimize(VaultHealth::check(v.entries, v.leaked, twoStep, 800'000'000, &memo));
            },
            [&] { bare(v.entries); });
        bench::row(state, "health check, 10,000 logins, fresh", fresh, 3);
        const bench::Pair memo = bench::paired(
            7,
            [&] { benchmark::DoNotOptimize(VaultHealth::check(v.entries, v.leaked, twoStep, 800'000'000, &kept)); },
            [&] { bare(v.entries); });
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
