/*
 * Times AppOptions::parse on a fixed list of five arguments, built once before the loop so that
 * only parsing is measured.
 */
#include "app/launch/AppOptions.h"

#include <benchmark/benchmark.h>

static void BM_ParseOptions(benchmark::State& state)
{
    const QStringList args{QStringLiteral("--demo"), QStringLiteral("--server"),
                           QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("--shots"), QStringLiteral("/tmp/x")};
    for (auto _ : state)
        benchmark::DoNotOptimize(AppOptions::parse(args));
}
BENCHMARK(BM_ParseOptions);
