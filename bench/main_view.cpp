// The main view over a 10,000-item mixed vault, each beside a bare baseline in the same run:
// the typing filter over cached search texts against a plain contains loop over the same folded
// texts; the whole typing reload and the full reload (shelf bar and security figures, no
// painting); the first build of the search texts; the category sort by collation keys against a
// stable sort that compares with the locale each time; and scrolling a page of the wallet against
// a list view of 10,000 strings. The resident memory with the view shown is reported as a counter.
// BM_FullReload reloads an unchanged snapshot; BM_ShelfCountsFresh is what a changed one adds.
#include "BenchRecords.h"
#include "WidgetsMain.h"
#include "app/session/VaultSession.h"
#include "core/VaultText.h"
#include "window/MainList.h"
#include "window/MainView.h"
#include "window/WalletCanvas.h"

#include <QApplication>
#include <QCollator>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QScrollBar>
#include <QStringListModel>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

MainList::Data mixedVault()
{
    static const MainList::Data data = [] {
        auto d = std::make_shared<MainData>();
        int i = 0;
        for (VaultRecord& record : benchRecords(10000)) {
            VaultEntry e;
            e.id = QUuid::createUuid();
            e.space = QStringLiteral("vault");
            e.from = QStringLiteral("vault");
            e.version = 1;
            if (i % 10 == 3)
                record.kind = VaultRecord::Kind::code;
            if (i % 50 == 5)
                record.project = QStringLiteral("Project %1").arg(i % 4);
            e.record = std::move(record);
            d->entries.append(std::move(e));
            ++i;
        }
        d->indexProblems();
        return MainList::Data(d);
    }();
    return data;
}

struct Shown {
    VaultSession session {VaultSession::Hooks {}};
    QMainWindow window;
    MainView* view;
    Shown()
    {
        const MainList::Data data = mixedVault();
        view = new MainView(session, MainSeams {}, [data] { return data; });
        window.setCentralWidget(view);
        window.resize(1240, 780);
        window.show();
        QApplication::processEvents();
    }
};

// Made on first use and closed before the application object goes: a window that outlived it
// would crash the benchmark at exit.
std::unique_ptr<Shown>& shownSlot()
{
    static std::unique_ptr<Shown> s;
    return s;
}

Shown& shown()
{
    if (!shownSlot())
        shownSlot() = std::make_unique<Shown>();
    return *shownSlot();
}

void BM_TypingFilter(benchmark::State& state)
{
    const MainList::Data data = mixedVault();
    MainList::SearchTexts texts;
    const QStringList words = VaultText::searchWords(QStringLiteral("Example 12"));
    MainList::search(data, words, texts); // the cache is warm, as it is after the first letter
    for (auto _ : state)
        benchmark::DoNotOptimize(MainList::search(data, words, texts));
}
BENCHMARK(BM_TypingFilter)->Unit(benchmark::kMillisecond);

void BM_BareContainsLoop(benchmark::State& state)
{
    const MainList::Data data = mixedVault();
    QStringList folded;
    for (const VaultEntry& e : data->entries)
        folded.append(MainList::SearchTexts::build(e));
    const QStringList words = VaultText::searchWords(QStringLiteral("Example 12"));
    for (auto _ : state) {
        int hits = 0;
        for (const QString& text : folded) {
            bool all = true;
            for (const QString& word : words)
                all = all && text.contains(word);
            hits += all;
        }
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_BareContainsLoop)->Unit(benchmark::kMillisecond);

void BM_SearchTextsFirstBuild(benchmark::State& state)
{
    const MainList::Data data = mixedVault();
    for (auto _ : state) {
        MainList::SearchTexts texts;
        for (const VaultEntry& e : data->entries)
            benchmark::DoNotOptimize(texts.text(e));
    }
}
BENCHMARK(BM_SearchTextsFirstBuild)->Unit(benchmark::kMillisecond);

// The shelf bar's counts over a new snapshot (brands, categories, smart lists), which a full
// reload after a change of the vault adds to BM_FullReload.
void BM_ShelfCountsFresh(benchmark::State& state)
{
    const MainList::Data data = mixedVault();
    for (auto _ : state)
        benchmark::DoNotOptimize(MainList::countShelves(*data, MainSeams {}, 800000000));
}
BENCHMARK(BM_ShelfCountsFresh)->Unit(benchmark::kMillisecond);

void BM_TypingReload(benchmark::State& state)
{
    MainView* view = shown().view;
    {
        const QSignalBlocker quiet(view->searchField());
        view->searchField()->setText(QStringLiteral("example"));
    }
    view->reload(true);
    for (auto _ : state)
        view->reload(true);
    const QSignalBlocker quiet(view->searchField());
    view->searchField()->clear();
}
BENCHMARK(BM_TypingReload)->Unit(benchmark::kMillisecond);

void BM_FullReload(benchmark::State& state)
{
    MainView* view = shown().view;
    for (auto _ : state)
        view->reload(false);
}
BENCHMARK(BM_FullReload)->Unit(benchmark::kMillisecond);

QStringList titles()
{
    QStringList out;
    for (const VaultEntry& e : mixedVault()->entries)
        out.append(e.record.title);
    return out;
}

void BM_CategorySortByKeys(benchmark::State& state)
{
    const QStringList all = titles();
    for (auto _ : state) {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        QList<std::pair<QCollatorSortKey, QString>> keyed;
        for (const QString& t : all)
            keyed.append({collator.sortKey(t), t});
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
        benchmark::DoNotOptimize(keyed);
    }
}
BENCHMARK(BM_CategorySortByKeys)->Unit(benchmark::kMillisecond);

void BM_CategorySortCompareEachTime(benchmark::State& state)
{
    const QStringList all = titles();
    for (auto _ : state) {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        QStringList sorted = all;
        std::stable_sort(sorted.begin(), sorted.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
        benchmark::DoNotOptimize(sorted);
    }
}
BENCHMARK(BM_CategorySortCompareEachTime)->Unit(benchmark::kMillisecond);

void BM_ScrollWalletPage(benchmark::State& state)
{
    WalletCanvas* canvas = shown().view->canvas();
    QScrollBar* bar = canvas->verticalScrollBar();
    int top = 0;
    for (auto _ : state) {
        top = top + bar->pageStep() > bar->maximum() ? 0 : top + bar->pageStep();
        bar->setValue(top);
    }
    state.counters["tiles"] = canvas->tileCount();
}
BENCHMARK(BM_ScrollWalletPage)->Unit(benchmark::kMillisecond);

void BM_BareListViewPage(benchmark::State& state)
{
    QStringListModel model(titles());
    QListView list;
    list.setModel(&model);
    list.resize(780, 690);
    list.show();
    QApplication::processEvents();
    QScrollBar* bar = list.verticalScrollBar();
    int top = 0;
    for (auto _ : state) {
        top = top + bar->pageStep() > bar->maximum() ? 0 : top + bar->pageStep();
        bar->setValue(top);
    }
}
BENCHMARK(BM_BareListViewPage)->Unit(benchmark::kMillisecond);

void BM_ResidentMemory(benchmark::State& state)
{
    shown();
    for (auto _ : state)
        QApplication::processEvents();
    QFile status(QStringLiteral("/proc/self/status"));
    double kb = 0;
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                kb = line.mid(6).trimmed().split(' ').first().toDouble();
    state.counters["rss_mb"] = kb / 1024;
}
BENCHMARK(BM_ResidentMemory)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv, [] { shownSlot().reset(); });
}
