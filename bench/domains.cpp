// Registrable-domain and site-key look-ups under the bundled public-suffix list.
#include "core/sites/VaultDomains.h"

#include <benchmark/benchmark.h>

namespace {

// Ten hosts of differing depth and suffix, one of them an IP address, so the figures average over
// several kinds of look-up.
const QStringList& hosts()
{
    static const QStringList list {
        "www.example.com",
        "accounts.google.co.uk",
        "alice.github.io",
        "shop.example.co.uk",
        "a.b.c.d.example.org",
        "login.microsoftonline.com",
        "192.168.1.1",
        "portal.gov.sa",
        "x.y.z.s3.amazonaws.com",
        "bank.example.ae",
    };
    return list;
}

// Called before the timed loops; the check spares a second parse when an earlier benchmark has
// loaded the list.
void loadList()
{
    if (!VaultDomains::isLoaded())
        VaultDomains::load(QString::fromLatin1(VaultDomains::bundledList));
}

// Each thread steps through the hosts with its own counter, and the remainder wraps it: the
// eleventh look-up takes the first host again.
void BM_Registrable(benchmark::State& state)
{
    loadList();
    qsizetype i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(VaultDomains::registrable(hosts()[i++ % hosts().size()]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Registrable)->ThreadRange(1, 4);

void BM_SiteKey(benchmark::State& state)
{
    loadList();
    qsizetype i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(VaultDomains::siteKey(hosts()[i++ % hosts().size()]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SiteKey);

// Skips the isLoaded check on purpose, so each iteration loads again, with the conversion from
// Latin-1 included in the time.
void BM_LoadList(benchmark::State& state)
{
    for (auto _ : state)
        VaultDomains::load(QString::fromLatin1(VaultDomains::bundledList));
}
BENCHMARK(BM_LoadList)->Unit(benchmark::kMillisecond);

} // namespace
