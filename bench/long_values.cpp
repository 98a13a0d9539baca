// Long values shown: an item whose title, user name, note or file name is 1 MB without a space,
// shown in the detail pane as the application builds it (built, laid out and painted), against a
// plain QLabel showing the same bounded text, rounds alternated. The goal is absolute: each shows
// in under 50 ms (the pane once took most of a minute over a title of 64 KB).
#include "Paired.h"
#include "WidgetsMain.h"

#include "detail/DetailFixture.h"
#include "text/ShownText.h"

#include <QApplication>
#include <QLabel>

namespace {

using namespace detailtest;

const QString& megabyte()
{
    static const QString value(1 << 20, QLatin1Char('w'));
    return value;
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
    Table table;
    table.entries = {entry};
    Pane pane(session, table);
    DetailView* view = pane.view;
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
                drawn(&pane.host);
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
    showLong(state, "title", item(Kind::login, megabyte()), ShownText::glance);
}
BENCHMARK(BM_LongTitle)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LongUserName(benchmark::State& state)
{
    showLong(state, "user name",
        item(Kind::login, QStringLiteral("Mail"), {Field(QStringLiteral("Username"), megabyte())}),
        ShownText::line);
}
BENCHMARK(BM_LongUserName)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LongNote(benchmark::State& state)
{
    VaultEntry note = item(Kind::note, QStringLiteral("Notes"));
    note.record.notes = megabyte();
    showLong(state, "note", note, ShownText::body);
}
BENCHMARK(BM_LongNote)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LongFileName(benchmark::State& state)
{
    showLong(state, "file name",
        [] {
            VaultEntry file = item(Kind::file, QStringLiteral("Scan"));
            file.record.file = VaultRecord::FileInfo {megabyte(), 4096};
            return file;
        }(),
        ShownText::line);
}
BENCHMARK(BM_LongFileName)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
