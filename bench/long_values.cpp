// Long values shown: an item whose title, user name, note or file name is 1 MB without a space,
// shown in the detail pane as the application builds it (built, laid out and painted), against a
// plain QLabel showing the same bounded text, rounds alternated. The goal is absolute: each shows
// in under 50 ms (the pane once took most of a minute over a title of 64 KB).
#include "Paired.h"
#include "WidgetsMain.h"

#include "app/main/MainViewHost.h"
#include "app/session/VaultSession.h"
#include "detail/DetailView.h"
#include "text/ShownText.h"

#include <QApplication>
#include <QLabel>
#include <QUuid>

namespace {

using Kind = VaultRecord::Kind;
using Field = VaultRecord::Field;

class Host : public QWidget, public MainViewHost {
public:
    void select(const QUuid&) override {}
    void selectKey(const QString&) override {}
    void offerUndo(const QString&, Undo) override {}
    void choose(const Shelf&) override {}
    void startSearch(const QString&) override {}
    bool hasRows() const override { return false; }
    bool hasRow(const QUuid&) const override { return false; }
};

const QString& megabyte()
{
    static const QString value(1 << 20, QLatin1Char('w'));
    return value;
}

VaultEntry entryWith(VaultRecord record)
{
    VaultEntry e;
    e.id = QUuid::createUuid();
    e.space = QStringLiteral("vault");
    e.from = QStringLiteral("vault");
    e.version = 1;
    e.updated = 800000000;
    e.record = std::move(record);
    return e;
}

// Built, laid out and painted, as the pane is when a row is chosen.
void drawn(QWidget* top)
{
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    benchmark::DoNotOptimize(top->grab());
}

void showLong(benchmark::State& state, const char* what, const VaultEntry& entry, qsizetype cap)
{
    VaultSession session {VaultSession::Hooks {}};
    Host host;
    host.resize(int(DetailView::panelWidth), 900);
    auto* view = new DetailView(session, {}, &host, &host);
    const QList<VaultEntry> entries {entry};
    view->setVault({[entries] { return entries; }, {}, {}, {}});
    view->setGeometry(0, 0, int(DetailView::panelWidth), 900);
    host.show();
    QLabel bare;
    bare.setWordWrap(true);
    bare.setFixedWidth(int(DetailView::panelWidth));
    bare.show();
    const QString value = ShownText::bounded(megabyte(), cap);
    bench::Pair pair;
    for (auto _ : state)
        pair = bench::pairedAfterOwnRun(
            9,
            [&] {
                view->show(Row::ofEntry(entry));
                drawn(&host);
                view->show(std::nullopt);
            },
            [&] {
                bare.setText(value);
                drawn(&bare);
                bare.clear();
            });
    state.counters["projectMs"] = pair.project.median * 1e3;
    state.counters["bareMs"] = pair.bare.median * 1e3;
    bench::row(std::string("detail pane shows a 1 MB unbroken ") + what
            + " (goal < 50 ms; bare: a QLabel showing the bounded text)",
        bench::milliseconds(pair.project), bench::milliseconds(pair.bare), pair.project.median * 1e3 / 50.0, 1.0, true);
}

void BM_LongTitle(benchmark::State& state)
{
    showLong(state, "title", entryWith(VaultRecord(Kind::login, megabyte())), ShownText::line);
}
BENCHMARK(BM_LongTitle)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LongUserName(benchmark::State& state)
{
    showLong(state, "user name",
        entryWith(VaultRecord(Kind::login, QStringLiteral("Mail"), QList<Field> {Field(QStringLiteral("Username"), megabyte())})),
        ShownText::line);
}
BENCHMARK(BM_LongUserName)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LongNote(benchmark::State& state)
{
    showLong(state, "note", entryWith(VaultRecord(Kind::note, QStringLiteral("Notes"), std::nullopt, megabyte())),
        ShownText::body);
}
BENCHMARK(BM_LongNote)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LongFileName(benchmark::State& state)
{
    showLong(state, "file name",
        entryWith(VaultRecord(Kind::file, QStringLiteral("Scan"), std::nullopt, {}, VaultRecord::FileInfo {megabyte(), 4096})),
        ShownText::line);
}
BENCHMARK(BM_LongFileName)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
