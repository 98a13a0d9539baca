// The main view over a 10,000-item mixed vault, each beside a bare baseline in the same run:
// the typing filter over cached search texts against a plain contains loop over the same folded
// texts; the whole typing reload and the full reload (shelf bar and security figures, no
// painting); the first build of the search texts; the category sort by collation keys against a
// stable sort that compares with the locale each time; and scrolling a page of the wallet against
// a list view of 10,000 strings; the window built to its list's first paint against a plain list
// view of the titles; and typing in search keystroke by keystroke against a plain scan. The
// resident memory with the view shown is reported as a counter.
// BM_FullReload reloads an unchanged snapshot; BM_ShelfCountsFresh is what a changed one adds.
// The window and keystroke rows here stand in with empty seams; bench_unlock_list runs the
// assembled application's real window for both.
#include "BenchRecords.h"
#include "Paired.h"
#include "WidgetsMain.h"
#include "app/session/VaultSession.h"
#include "core/records/VaultText.h"
#include "window/MainList.h"
#include "window/MainView.h"
#include "window/WalletCanvas.h"

#include <QApplication>
#include <QCollator>
#include <QElapsedTimer>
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
    // Two searches neither of which narrows the other, so each one scans every text.
    const QStringList other = VaultText::searchWords(QStringLiteral("Example 13"));
    MainList::search(data, words, texts); // the cache is warm, as it is after the first letter
    bool flip = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(MainList::search(data, flip ? other : words, texts));
        flip = !flip;
    }
}
BENCHMARK(BM_TypingFilter)->Unit(benchmark::kMillisecond);

// The plainest search: how many of the folded texts hold every word.
int plainScan(const QStringList& folded, const QStringList& words)
{
    int hits = 0;
    for (const QString& text : folded) {
        bool all = true;
        for (const QString& word : words)
            all = all && text.contains(word);
        hits += all;
    }
    return hits;
}

void BM_BareContainsLoop(benchmark::State& state)
{
    const MainList::Data data = mixedVault();
    QStringList folded;
    for (const VaultEntry& e : data->entries)
        folded.append(MainList::SearchTexts::build(e));
    const QStringList words = VaultText::searchWords(QStringLiteral("Example 12"));
    for (auto _ : state)
        benchmark::DoNotOptimize(plainScan(folded, words));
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

// Waits, serving events, until `widget` has been painted once; false after five seconds.
class PaintSeen : public QObject {
public:
    explicit PaintSeen(QWidget* widget) { widget->installEventFilter(this); }
    bool wait()
    {
        QElapsedTimer limit;
        limit.start();
        while (!m_seen && limit.elapsed() < 5000)
            QApplication::processEvents();
        return m_seen;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        m_seen = m_seen || event->type() == QEvent::Paint;
        return false;
    }

private:
    bool m_seen = false;
};

// The main window over the 10,000 items from nothing to the first paint of its list, against a
// plain QListView over the same 10,000 titles built and shown the same way, rounds alternated.
// The snapshot and the titles exist before either side starts, as the session's listing does.
void BM_FirstPaintRows(benchmark::State& state)
{
    const MainList::Data data = mixedVault();
    const QStringList all = titles();
    VaultSession session {VaultSession::Hooks {}};
    std::vector<double> project, bare;
    bool painted = true;
    const auto measure = [&](auto build, std::vector<double>& into) {
        std::unique_ptr<QWidget> top;
        QElapsedTimer timer;
        timer.start();
        QWidget* list = build(top);
        top->resize(1240, 780);
        top->show();
        PaintSeen seen(list);
        painted = seen.wait() && painted;
        into.push_back(double(timer.nsecsElapsed()) / 1e9);
        top.reset();
        QApplication::processEvents();
    };
    const auto ours = [&](std::unique_ptr<QWidget>& top) -> QWidget* {
        auto window = std::make_unique<QMainWindow>();
        auto* view = new MainView(session, MainSeams {}, [data] { return data; });
        window->setCentralWidget(view);
        QWidget* list = view->canvas()->viewport();
        top = std::move(window);
        return list;
    };
    const auto plain = [&](std::unique_ptr<QWidget>& top) -> QWidget* {
        auto window = std::make_unique<QMainWindow>();
        auto* list = new QListView;
        list->setModel(new QStringListModel(all, list));
        window->setCentralWidget(list);
        top = std::move(window);
        return list->viewport();
    };
    for (auto _ : state) {
        for (int round = 0; round < 7; ++round) {
            if (round % 2) {
                measure(plain, bare);
                measure(ours, project);
            } else {
                measure(ours, project);
                measure(plain, bare);
            }
        }
    }
    if (!painted) {
        state.SkipWithError("a list was never painted");
        return;
    }
    bench::row(state, "stand-in: main view with empty seams, 10,000 items, build to first paint (bare: plain QListView; the real window: bench_unlock_list)",
        {bench::spreadOf(project), bench::spreadOf(bare)}, 2);
}
BENCHMARK(BM_FirstPaintRows)->Unit(benchmark::kMillisecond)->Iterations(1);

// Typing in search as a person does: a fresh window over the 10,000 items, a pause as after the
// listing arrived, then one character at a time through the field (textChanged and the list
// reloaded, no paint), the first keystroke included. The bare side scans the same folded texts
// for the same words with QString::contains, keystroke by keystroke.
void BM_KeystrokeRows(benchmark::State& state)
{
    const MainList::Data data = mixedVault();
    QStringList folded;
    for (const VaultEntry& e : data->entries)
        folded.append(MainList::SearchTexts::build(e));
    const QString typed = QStringLiteral("example 12");
    std::vector<double> keys, bareKeys;
    double slowest = 0;
    VaultSession session {VaultSession::Hooks {}};
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            QMainWindow window;
            auto* view = new MainView(session, MainSeams {}, [data] { return data; });
            window.setCentralWidget(view);
            window.resize(1240, 780);
            window.show();
            QElapsedTimer pause;
            pause.start();
            while (pause.elapsed() < 300)
                QApplication::processEvents();
            for (qsizetype n = 1; n <= typed.size(); ++n) {
                const double key = bench::secondsOf([&] { view->searchField()->insert(typed.mid(n - 1, 1)); });
                keys.push_back(key);
                slowest = std::max(slowest, key);
                const QStringList words = VaultText::searchWords(typed.first(n));
                bareKeys.push_back(bench::secondsOf([&] { benchmark::DoNotOptimize(plainScan(folded, words)); }));
            }
        }
    }
    const bench::Spread key = bench::spreadOf(keys);
    const bench::Spread bareKey = bench::spreadOf(bareKeys);
    state.counters["medianMs"] = key.median * 1e3;
    state.counters["slowestMs"] = slowest * 1e3;
    bench::row("stand-in: one keystroke in search, empty seams, no paint, median (ms; the real window: bench_unlock_list)", bench::milliseconds(key),
        bench::milliseconds(bareKey) + " (plain scan)", key.median * 1e3, 5, true);
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", slowest * 1e3);
    bench::row("stand-in: one keystroke in search, empty seams, no paint, slowest (ms; the real window: bench_unlock_list)", text, "-",
        slowest * 1e3, 16, true);
}
BENCHMARK(BM_KeystrokeRows)->Unit(benchmark::kMillisecond)->Iterations(1);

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
