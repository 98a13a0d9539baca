// Writing and reading the JSON of a vault's worth of records.
#include "BenchRecords.h"

#include <benchmark/benchmark.h>

static void BM_WriteRecords(benchmark::State& state)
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

static void BM_ReadRecords(benchmark::State& state)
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
