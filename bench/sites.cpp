// Page matching over a large vault, and the brand and category of every login in it.
#include "core/sites/VaultBrands.h"
#include "core/sites/VaultCategory.h"
#include "core/sites/VaultDomains.h"
#include "core/sites/VaultSites.h"

#include <benchmark/benchmark.h>

namespace {

// 10,000 logins over a few hundred sites; one in eight is on the busy page's own site.
const QList<VaultEntry>& vault()
{
    // Built once, on the first call, and shared by the benchmarks below, so each of them sees the
    // same entries with the same ids.
    static const QList<VaultEntry> entries = [] {
        if (!VaultDomains::isLoaded())
            VaultDomains::load(QString::fromLatin1(VaultDomains::bundledList));
        // Half of the patterns carry %1 and half name one fixed host, so some sites repeat far
        // more often than others.
        const QStringList hosts {"https://login.example.com/", "github.com", "accounts.google.com", "www.bank%1.co.uk",
            "shop%1.com", "app.service%1.io", "user%1.github.io", "portal.gov.sa"};
        QList<VaultEntry> out;
        for (int i = 0; i < 10000; ++i) {
            VaultEntry entry;
            entry.id = QUuid::createUuid();
            entry.updated = i;
            QString host = hosts[i % hosts.size()];
            // QString::arg warns when the text has no place marker, so fixed hosts skip it.
            if (host.contains(QLatin1String("%1")))
                host = host.arg(i % 300);
            entry.record = VaultRecord(VaultRecord::Kind::login, QStringLiteral("Login %1").arg(i),
                QList<VaultRecord::Field> {{"Website", host}, {"Username", "sam"}});
            out.append(entry);
        }
        return out;
    }();
    return entries;
}

void BM_MatchesOnePage(benchmark::State& state)
{
    // Fetched before the loop, so that building the vault and loading the domain list are not
    // timed.
    const QList<VaultEntry>& entries = vault();
    const QUrl page("https://www.example.com/signin");
    for (auto _ : state)
        benchmark::DoNotOptimize(VaultSites::matches(entries, page));
}
BENCHMARK(BM_MatchesOnePage)->Unit(benchmark::kMillisecond);

// A page whose site holds a handful of the logins, as most pages do.
void BM_MatchesQuietPage(benchmark::State& state)
{
    const QList<VaultEntry>& entries = vault();
    const QUrl page("https://checkout.shop7.com/cart");
    for (auto _ : state)
        benchmark::DoNotOptimize(VaultSites::matches(entries, page));
}
BENCHMARK(BM_MatchesQuietPage)->Unit(benchmark::kMillisecond);

void BM_BrandOfEveryLogin(benchmark::State& state)
{
    const QList<VaultEntry>& entries = vault();
    // One iteration walks the whole vault: 1 ms reported here means 100 ns a login.
    for (auto _ : state)
        for (const VaultEntry& entry : entries)
            benchmark::DoNotOptimize(VaultBrands::brand(entry.record));
}
BENCHMARK(BM_BrandOfEveryLogin)->Unit(benchmark::kMillisecond);

void BM_CategoryOfEveryLogin(benchmark::State& state)
{
    const QList<VaultEntry>& entries = vault();
    // As with the brands, the time is for all 10,000 records together.
    for (auto _ : state)
        for (const VaultEntry& entry : entries)
            benchmark::DoNotOptimize(VaultCategories::of(entry.record));
}
BENCHMARK(BM_CategoryOfEveryLogin)->Unit(benchmark::kMillisecond);

} // namespace
