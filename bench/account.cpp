// Listing the whole vault: what everything() spends opening and decoding items (without the HTTP
// time), beside a truly bare loop that calls only OpenSSL and nlohmann (per item: Base64 decode,
// two AES-256-GCM opens, one JSON parse), run in alternation in the same process. Also the second
// listing when nothing changed (served from the cache of opened items), and whether the cost per
// item stays the same from 1,000 to 50,000 items.
#include "BareListing.h"
#include "BenchRecords.h"
#include "Paired.h"
#include "core/account/VaultAccount.h"
#include "core/account/VaultSpace.h"

#include <benchmark/benchmark.h>
#include <map>

namespace {

using Json = nlohmann::ordered_json;

constexpr int rounds = 7;

struct Fixture {
    VaultCrypto::SymmetricKey accountKey = VaultCrypto::newKey();
    VaultCrypto::SymmetricKey spaceKey = VaultCrypto::newKey();
    QMap<QString, QString> spaceKeys;
    Json answer = Json::object();

    explicit Fixture(int count)
    {
        spaceKeys.insert(
            QStringLiteral("vault"), VaultCrypto::sealKey(spaceKey, accountKey, QStringLiteral("space:vault")));
        VaultSpace space(QStringLiteral("vault"), spaceKey, nullptr);
        Json items = Json::array();
        const QList<VaultRecord> records = benchRecords(count);
        for (int i = 0; i < records.size(); ++i) {
            Json item = space.lockedBody(records[i], QUuid::createUuid(), VaultCrypto::newKey());
            item["updated"] = "2025-03-01T10:15:30.125Z";
            item["created"] = "2025-03-01T10:15:30.125Z";
            item["version"] = 1;
            items.push_back(std::move(item));
        }
        answer["items"] = std::move(items);
    }
};

Fixture& fixture(int count)
{
    static std::map<int, std::unique_ptr<Fixture>> made;
    auto& f = made[count];
    if (!f)
        f = std::make_unique<Fixture>(count);
    return *f;
}

void BM_ColdOpenAgainstBare(benchmark::State& state)
{
    Fixture& f = fixture(10000);
    BareListing bare(f.spaceKey);
    for (auto _ : state) {
        const bench::Pair pair = bench::paired(
            rounds,
            [&] {
                auto listing = VaultAccount::open(f.answer, f.spaceKeys, f.accountKey, {});
                benchmark::DoNotOptimize(listing);
            },
            [&] { benchmark::DoNotOptimize(bare.run(f.answer)); });
        bench::row(state, "cold open, 10,000 items", pair, 1.5);
    }
}
BENCHMARK(BM_ColdOpenAgainstBare)->Unit(benchmark::kMillisecond)->Iterations(1);

// The warm listing against the cold one: unchanged items are reused, not opened or copied.
void BM_WarmReopenAgainstCold(benchmark::State& state)
{
    Fixture& f = fixture(10000);
    const auto first = VaultAccount::open(f.answer, f.spaceKeys, f.accountKey, {});
    for (auto _ : state) {
        const bench::Pair pair = bench::paired(
            rounds,
            [&] {
                auto listing = VaultAccount::open(f.answer, f.spaceKeys, f.accountKey, first.cache);
                benchmark::DoNotOptimize(listing);
            },
            [&] {
                auto listing = VaultAccount::open(f.answer, f.spaceKeys, f.accountKey, {});
                benchmark::DoNotOptimize(listing);
            });
        bench::row("warm re-open, 10,000 items (bare: cold open)", bench::milliseconds(pair.project),
            bench::milliseconds(pair.bare), pair.project.median / pair.bare.median, 0.05, true);
    }
}
BENCHMARK(BM_WarmReopenAgainstCold)->Unit(benchmark::kMillisecond)->Iterations(1);

// The cost of one item in a 50,000-item listing over its cost in a 1,000-item one, both cold.
void BM_CostPerItemStaysFlat(benchmark::State& state)
{
    Fixture& small = fixture(1000);
    Fixture& large = fixture(50000);
    for (auto _ : state) {
        // Both sides alike: each timed open follows an untimed open of its own size, so neither
        // pays for sorting out the blocks the other freed, and neither starts from a trimmed heap.
        const bench::Pair pair = bench::pairedAfterOwnRun(
            5,
            [&] {
                auto listing = VaultAccount::open(large.answer, large.spaceKeys, large.accountKey, {});
                benchmark::DoNotOptimize(listing);
            },
            [&] {
                auto listing = VaultAccount::open(small.answer, small.spaceKeys, small.accountKey, {});
                benchmark::DoNotOptimize(listing);
            });
        char project[64], bare[64];
        std::snprintf(project, sizeof project, "%.2f us/item at 50,000", pair.project.median / 50000 * 1e6);
        std::snprintf(bare, sizeof bare, "%.2f us/item at 1,000", pair.bare.median / 1000 * 1e6);
        bench::row("cold open cost per item, 50,000 over 1,000", project, bare,
            (pair.project.median / 50000) / (pair.bare.median / 1000), 1.3, true);
    }
}
BENCHMARK(BM_CostPerItemStaysFlat)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
