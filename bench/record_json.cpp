// Writing and reading the JSON of a vault's worth of records; and the cold open of a listing of
// 10,000 items in the CPU time of the thread that opens it, as the session opens a listing on the
// thread pool, beside the bare listing (per item a Base64 decode, two AES-256-GCM opens and one
// JSON parse, through OpenSSL and nlohmann alone). Thread CPU time leaves out the time another
// process held the core, which the wall-clock figure of the same open cannot on a loaded machine.
#include "BareListing.h"
#include "BenchRecords.h"
#include "Paired.h"
#include "core/account/VaultAccount.h"
#include "core/account/VaultSpace.h"

#include <benchmark/benchmark.h>
#include <ctime>

namespace {

using Json = nlohmann::ordered_json;

void BM_WriteRecords(benchmark::State& state)
{
    const QList<VaultRecord> records = benchRecords();
    for (auto _ : state) {
        for (const VaultRecord& r : records)
            benchmark::DoNotOptimize(r.toJson());
    }
    state.SetItemsProcessed(state.iterations() * records.size());
    state.counters["per record"] = benchmark::Counter(
        double(records.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WriteRecords)->Unit(benchmark::kMillisecond);

void BM_ReadRecords(benchmark::State& state)
{
    QList<QByteArray> texts;
    for (const VaultRecord& r : benchRecords())
        texts.append(r.toJson());
    for (auto _ : state) {
        for (const QByteArray& t : texts)
            benchmark::DoNotOptimize(VaultRecord::fromJson(t));
    }
    state.SetItemsProcessed(state.iterations() * texts.size());
    state.counters["per record"] = benchmark::Counter(
        double(texts.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadRecords)->Unit(benchmark::kMillisecond);

double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

template <class F> double threadSecondsOf(F&& run)
{
    const double start = threadSeconds();
    run();
    return threadSeconds() - start;
}

void BM_ColdOpenThreadCpu(benchmark::State& state)
{
    // The listing answer as the store sends it, sealed under one space's key.
    const VaultCrypto::SymmetricKey accountKey = VaultCrypto::newKey();
    const VaultCrypto::SymmetricKey spaceKey = VaultCrypto::newKey();
    QMap<QString, QString> spaceKeys;
    spaceKeys.insert(QStringLiteral("vault"), VaultCrypto::sealKey(spaceKey, accountKey, QStringLiteral("space:vault")));
    const VaultSpace space(QStringLiteral("vault"), spaceKey, nullptr);
    Json items = Json::array();
    for (const VaultRecord& record : benchRecords(10000)) {
        Json item = space.lockedBody(record, QUuid::createUuid(), VaultCrypto::newKey());
        item["updated"] = item["created"] = "2025-03-01T10:15:30.125Z";
        item["version"] = 1;
        items.push_back(std::move(item));
    }
    const Json answer = {{"items", std::move(items)}};
    BareListing bare(spaceKey);
    const auto project = [&] {
        auto listing = VaultAccount::open(answer, spaceKeys, accountKey, {});
        benchmark::DoNotOptimize(listing);
    };
    const auto plain = [&] { benchmark::DoNotOptimize(bare.run(answer)); };
    project();
    plain();
    for (auto _ : state) {
        std::vector<double> p, b;
        for (int round = 0; round < 15; ++round) {
            if (round % 2) {
                b.push_back(threadSecondsOf(plain));
                p.push_back(threadSecondsOf(project));
            } else {
                p.push_back(threadSecondsOf(project));
                b.push_back(threadSecondsOf(plain));
            }
        }
        bench::row(state, "cold open, 10,000 items, thread CPU", {bench::spreadOf(p), bench::spreadOf(b)}, 1.1);
    }
}
BENCHMARK(BM_ColdOpenThreadCpu)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
