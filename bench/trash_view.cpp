// The Computer Trash place over 10,000 backups, each beside a bare baseline in the same run: a
// reload that lists afresh (filter, newest-first sort, the first 400 rows into the model) against
// a stable sort of the same entries by time with 400 titles put into a string list model; and
// scrolling a page of the drawn rows against a list view of 400 plain strings.
#include "Paired.h"
#include "WidgetsMain.h"
#include "platform/SharedSettings.h"
#include "trash/control/TrashBackupControl.h"
#include "trash/views/TrashPlaceView.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Both benchmarks read this one list, built on the first call and kept until the process ends. It
// is handed out as a const reference, so a caller that needs another order sorts a copy.
const QList<VaultEntry>& backups()
{
    static const QList<VaultEntry> list = [] {
        QList<VaultEntry> out;
        for (int i = 0; i < 10000; ++i) {
            VaultEntry e;
            e.id = QUuid::createUuid();
            // 7919 shares no factor with 10,000, so the times are all different, run from 1000 to
            // 10999 and come out of order: i = 1 gives 8919, i = 2 gives 6838. The sort therefore
            // has real work and no ties.
            e.created = 1000 + (i * 7919) % 10000;
            e.record = VaultRecord(VaultRecord::Kind::file, QStringLiteral("Report %1.pdf").arg(i),
                QList<VaultRecord::Field> {}, {}, VaultRecord::FileInfo {QStringLiteral("r.pdf"), 1000 + i});
            // The remainder spreads the entries over 50 folders, 200 in each.
            e.record.trash = VaultRecord::TrashInfo {e.record.title,
                QStringLiteral("/home/someone/Documents/Folder %1").arg(i % 50), e.created, false, QString(64, '0')};
            out.append(std::move(e));
        }
        return out;
    }();
    return list;
}

// The settings hook captures this, so a Place must stay where it was built. Members go in reverse
// order: the view before the controller it refers to, and the controller before the settings.
struct Place {
    QTemporaryDir dir;
    MemorySettingsStore settings;
    std::unique_ptr<TrashBackupControl> controller;
    std::unique_ptr<TrashPlaceView> view;
    Place()
    {
        TrashBackupControl::Hooks hooks;
        hooks.defaults = [this]() -> SettingsStore& { return settings; };
        hooks.allowed = [] { return false; };
        controller = std::make_unique<TrashBackupControl>(hooks);
        view = std::make_unique<TrashPlaceView>(
            *controller,
            [] {
                return TrashPlaceView::Backups {backups(), std::nullopt};
            },
            TestClock {2000});
        view->resize(1100, 760);
        view->show();
        QApplication::processEvents();
    }
};

void BM_TrashPlaceReload(benchmark::State& state)
{
    Place place;
    QStringListModel bareModel;
    // Counts across rounds, giving "pdf" first and then "report"; a line edit sends no textChanged
    // for text it already holds.
    int turn = 0;
    for (auto _ : state) {
        const bench::Pair pair = bench::paired(
            9,
            [&] {
                // A different search each time, so the rows are listed afresh.
                place.view->search()->setText(turn++ % 2 ? QStringLiteral("report") : QStringLiteral("pdf"));
            },
            [&] {
                // Shares its data until the sort's non-const begin() detaches it, so the copying
                // of 10,000 entries falls inside the bare time.
                QList<VaultEntry> sorted = backups();
                std::stable_sort(sorted.begin(), sorted.end(),
                    [](const VaultEntry& a, const VaultEntry& b) { return a.created > b.created; });
                QStringList titles;
                for (int i = 0; i < 400; ++i)
                    titles.append(sorted[i].record.title);
                bareModel.setStringList(titles);
            });
        bench::row(state, "Trash place reload, 10,000 backups", pair, 8);
    }
}
BENCHMARK(BM_TrashPlaceReload)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TrashPlaceScroll(benchmark::State& state)
{
    Place place;
    QStringList titles;
    for (int i = 0; i < 400; ++i)
        titles.append(backups()[i].record.title);
    QStringListModel model(titles);
    QListView bare;
    // The view does not own its model, which is declared first so that it outlives the view.
    bare.setModel(&model);
    bare.resize(1068, 600);
    bare.show();
    QApplication::processEvents();
    QListView* list = place.view->list();
    const auto page = [](QListView* view) {
        QScrollBar* bar = view->verticalScrollBar();
        // A step past the end wraps to the top: at 900 with a page of 200 and a maximum of 1000,
        // the next value is 0.
        bar->setValue(bar->value() + bar->pageStep() > bar->maximum() ? 0 : bar->value() + bar->pageStep());
        // Paints before returning, where update() would leave the painting to a later event loop
        // turn, outside the timed call.
        view->viewport()->repaint();
    };
    for (auto _ : state) {
        const bench::Pair pair = bench::paired(
            40, [&] { page(list); }, [&] { page(&bare); });
        bench::row(state, "Trash place page scroll, 400 drawn rows", pair, 8);
    }
}
BENCHMARK(BM_TrashPlaceScroll)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
