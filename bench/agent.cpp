// Finding a code in the longest message the bridge passes on (4,000 characters of mail with
// amounts, dates, a reference number and one code), against the floor of one scan of the same
// text with a precompiled digit pattern. The pattern is built once per process, so a message
// costs its scans and nothing more.
#include "Paired.h"
#include "bridge/commands/agent/VaultCodeInbox.h"

#include <QRegularExpression>
#include <benchmark/benchmark.h>

namespace {

QString longMessage()
{
    const QString line = QStringLiteral(
        "Dear customer, your order 55120 of £1,250.00 placed on 12/03/2024 is on its way. Balance 7,12345. ");
    QString text;
    while (text.size() < 3900)
        text += line;
    text += QStringLiteral("Your verification code is 482 913.");
    return text.left(4000);
}

} // namespace

static void BM_ExtractCode(benchmark::State& state)
{
    const QString text = longMessage();
    const QRegularExpression digits(QStringLiteral("\\d{4,8}"));
    for (auto _ : state) {
        const bench::Pair pair = bench::paired(
            200,
            [&] {
                for (int i = 0; i < 10; ++i)
                    benchmark::DoNotOptimize(VaultCodeInbox::extract(text));
            },
            [&] {
                for (int i = 0; i < 10; ++i) {
                    qsizetype found = 0;
                    auto it = digits.globalMatch(text);
                    while (it.hasNext())
                        found += it.next().capturedLength();
                    benchmark::DoNotOptimize(found);
                }
            });
        bench::row(state, "code found in a 4,000-character message (x10)", pair, std::nan(""));
    }
}
BENCHMARK(BM_ExtractCode)->Iterations(1)->Unit(benchmark::kMillisecond);
