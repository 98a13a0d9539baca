// The card-number rules the editors run on every keystroke (problem, format and network of the
// text typed so far), beside a bare digit extraction of the same texts (goal: under 5 µs a
// keystroke).
#include "core/cards/VaultCards.h"
#include "core/records/VaultText.h"

#include <benchmark/benchmark.h>

namespace {

// Every prefix of a few numbers as they are typed: grouped, dashed, Arabic-Indic, mada.
const QStringList& keystrokes()
{
    static const QStringList texts = [] {
        QStringList out;
        for (const QString& number : {QStringLiteral("4242 4242 4242 4242"), QStringLiteral("3782-822463-10005"),
                 QStringLiteral("4406 4700 0000 0007"), QStringLiteral("5555555555554444"),
                 QStringLiteral("\u0664\u0662\u0664\u0662 \u0664\u0662\u0664\u0662 \u0664\u0662\u0664\u0662 "
                                "\u0664\u0662\u0664\u0662"),
                 QStringLiteral("6200 0000 0000 0000 005")})
            for (qsizetype n = 1; n <= number.size(); ++n)
                out << number.left(n);
        return out;
    }();
    return texts;
}

void perKeystroke(benchmark::State& state)
{
    state.counters["per keystroke"] = benchmark::Counter(
        double(keystrokes().size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

static void BM_Keystroke(benchmark::State& state)
{
    for (auto _ : state)
        for (const QString& text : keystrokes()) {
            benchmark::DoNotOptimize(VaultCards::problem(text));
            benchmark::DoNotOptimize(VaultCards::format(text));
            benchmark::DoNotOptimize(VaultCards::network(text));
        }
    perKeystroke(state);
}
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMicrosecond);

// The floor: taking the digits out of the same texts once.
static void BM_BareDigits(benchmark::State& state)
{
    for (auto _ : state)
        for (const QString& text : keystrokes())
            benchmark::DoNotOptimize(VaultText::digits(text));
    perKeystroke(state);
}
BENCHMARK(BM_BareDigits)->Unit(benchmark::kMicrosecond);
