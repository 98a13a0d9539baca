// Folding a vault's searchable texts, and digit shaping's fast path.
#include "BenchRecords.h"
#include "text/QNLanguage.h"
#include "core/records/VaultText.h"

#include <benchmark/benchmark.h>

// Titles and non-secret field values of 10,000 records folded for search (goal: under 20 ms).
static void BM_FoldVault(benchmark::State& state)
{
    const QList<VaultRecord> records = benchRecords();
    for (auto _ : state) {
        qsizetype total = 0;
        for (const VaultRecord& r : records) {
            total += VaultText::searchable(r.title).size();
            for (const auto& f : r.fields) {
                if (!f.secret)
                    total += VaultText::searchable(f.value).size();
            }
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["records"] = double(records.size());
}
BENCHMARK(BM_FoldVault)->Unit(benchmark::kMillisecond);

static void BM_SearchableArabic(benchmark::State& state)
{
    const QString text = QStringLiteral("مُحَمَّد أحمد — المكتبة الوطنية ١٢٣");
    for (auto _ : state)
        benchmark::DoNotOptimize(VaultText::searchable(text));
}
BENCHMARK(BM_SearchableArabic);

// Digit shaping in an Arabic interface over one text.
static void shapeLoop(benchmark::State& state, const QString& text)
{
    QNLanguage::setArabicForTesting(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(QNLanguage::digits(text));
    QNLanguage::setArabicForTesting(std::nullopt);
}

// A sentence without digits comes back as it is: one scan, no copy.
static void BM_DigitsNoDigits(benchmark::State& state)
{
    shapeLoop(state, QStringLiteral("تعذّر الوصول إلى Quenor Rariv. تحقّق من اتصالك وحاول مجدداً."));
}
BENCHMARK(BM_DigitsNoDigits);

// A text of about the same length with numbers to shape, for comparison.
static void BM_DigitsWithNumbers(benchmark::State& state)
{
    shapeLoop(state, QStringLiteral("تمت مزامنة 12 مستندًا من أصل 1,250 (95%) في 3.5 ثانية."));
}
BENCHMARK(BM_DigitsWithNumbers);
