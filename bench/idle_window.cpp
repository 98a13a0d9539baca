// The application left alone: the real main window against the real test store, with the vault
// open over a few dozen items, then locked, then with the window hidden, each idle for a stretch
// while the process's own CPU time is read from the kernel. An idle application should cost next
// to nothing, so the figure is the share of one core, with a goal of at most 1%. The bare side is
// a plain QMainWindow of the same size, shown and idle in the same process, in alternation with the
// project's window (each hidden while the other is measured).
//
// RARIV_IDLE_SECONDS sets the stretch each side is measured over (60 by default: the goal is a
// minute's share); RARIV_IDLE_ROUNDS how many times the sides alternate within it (3).
#include "BenchRecords.h"
#include "BuildPath.h"
#include "Paired.h"
#include "WidgetsMain.h"
#include "app/launch/AppConfig.h"
#include "app/session/SecretKeyStore.h"
#include "app/session/VaultSession.h"
#include "core/account/VaultAccount.h"
#include "text/VaultL.h"
#include "platform/secrets/SecretStore.h"
#include "support/RunTask.h"
#include "support/TestStore.h"
#include "window/MainView.h"
#include "window/VaultWindowController.h"
#include "window/WelcomeView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMainWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

const QString password = QStringLiteral("correct horse battery staple");
const QString email = QStringLiteral("idle@example.org");

// User plus system time of every thread of this process, in seconds.
double cpuSeconds()
{
    rusage use {};
    getrusage(RUSAGE_SELF, &use);
    auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(use.ru_utime) + s(use.ru_stime);
}

// Runs the event loop for `ms` without spinning: the loop sleeps until something is due.
void idleFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` holds, checking now and then.
bool waitFor(const std::function<bool()>& done, int ms = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        idleFor(20);
    }
    return true;
}

int setting(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

struct Idle {
    double projectShare = 0; // of one core
    double bareShare = 0;
};

// Alternates `rounds` stretches of the project's window shown (`showProject`) and the bare window
// shown, each side idle for `seconds` in all, and gives each side's share of one core. A few
// seconds untimed after every switch let anything the switch itself started come to rest.
Idle measure(int seconds, int rounds, const std::function<void(bool)>& showProject, QWidget& bare)
{
    const int slice = seconds * 1000 / rounds;
    double project = 0, plain = 0;
    auto side = [&](bool isProject) {
        showProject(isProject);
        bare.setVisible(!isProject);
        idleFor(3000);
        const double before = cpuSeconds();
        idleFor(slice);
        (isProject ? project : plain) += cpuSeconds() - before;
    };
    for (int i = 0; i < rounds; ++i) {
        side(i % 2 == 0);
        side(i % 2 != 0);
    }
    const double spent = double(slice) * rounds / 1000;
    return {project / spent, plain / spent};
}

std::string percent(double share)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f%% of a core", share * 100);
    return text;
}

struct App {
    QTemporaryDir root {QStringLiteral("/dev/shm/rariv-bench-XXXXXX")};
    std::unique_ptr<test::TestStore> store;
    std::unique_ptr<SecretKeyStore> keys;
    std::unique_ptr<VaultSession> session;
    std::unique_ptr<VaultWindowController> controller;
    QMainWindow bare;

    App()
    {
        qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("TMPDIR", root.path().toLocal8Bit());
        if (qEnvironmentVariableIsEmpty("RARIV_TESTSTORE"))
            qputenv("RARIV_TESTSTORE", QByteArray::fromStdString(buildProgram(RARIV_TESTSTORE_PATH)));
        QStandardPaths::setTestModeEnabled(true);
        store = std::make_unique<test::TestStore>();
        AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--server"), store->url().toString()});
        AppConfig::resetDefaultsForTesting();
        AppConfig::defaults().clear();
        WelcomeView::setRounds(VaultAccount::minRounds);
        VaultL::setArabicForTesting(false);
        keys = std::make_unique<SecretKeyStore>(std::make_shared<MemorySecretStore>());
        WelcomeView::setKeyStore(keys.get());
        session = std::make_unique<VaultSession>(VaultSession::Hooks {});
        controller = std::make_unique<VaultWindowController>(*session);
        controller->showWindow();
        bare.resize(controller->window()->size());
    }

    ~App()
    {
        controller.reset();
        session.reset();
        WelcomeView::setKeyStore(nullptr);
        WelcomeView::setRounds(std::nullopt);
        AppConfig::setArgumentsForTesting(std::nullopt);
    }

    QString mailedCode() const
    {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("email"), email);
        return store->get(QStringLiteral("/test/mail?") + query.toString(QUrl::FullyEncoded))
            .json()
            .value(QStringLiteral("code"))
            .toString();
    }

    // Makes the account through the door, as a person does, and waits for the open vault with
    // `items` records in it.
    bool open(int items)
    {
        WelcomeView* door = controller->welcome();
        if (!door || !waitFor([door] { return door->isReady(); }))
            return false;
        door->goMake();
        door->demoFill(email, password);
        door->demoPress();
        if (!waitFor([door] { return door->step() == WelcomeView::Step::code; }))
            return false;
        door->demoFillCode(mailedCode());
        door->demoPress();
        if (!waitFor([door] { return door->step() == WelcomeView::Step::kit; }))
            return false;
        door->finishKit();
        if (!waitFor([this] { return controller->main() != nullptr; }))
            return false;
        VaultSpace space = test::runTask(session->space());
        for (VaultRecord& record : benchRecords(items))
            test::runTask(space.save(std::move(record)));
        test::runTask(session->refresh());
        return waitFor([this, items] { return controller->main() && controller->main()->titles().size() == items; });
    }
};

void report(benchmark::State& state, const std::string& figure, const Idle& idle)
{
    state.counters["projectPercent"] = idle.projectShare * 100;
    state.counters["barePercent"] = idle.bareShare * 100;
    // The goal is the share itself, so the ratio column carries the project's percent of a core.
    bench::row(figure, percent(idle.projectShare), percent(idle.bareShare) + " (plain window)",
        idle.projectShare * 100, 1.0, true);
}

void BM_IdleWindow(benchmark::State& state)
{
    const int seconds = setting("RARIV_IDLE_SECONDS", 60);
    const int rounds = setting("RARIV_IDLE_ROUNDS", 3);
    App app;
    if (!app.open(40)) {
        state.SkipWithError("the vault did not open");
        return;
    }
    QWidget* window = app.controller->window();
    auto showProject = [window](bool shown) { window->setVisible(shown); };
    for (auto _ : state) {
        report(state, "idle, vault open, window shown", measure(seconds, rounds, showProject, app.bare));
        // Hidden: the project's window stays hidden on both sides, so the figure is the open
        // vault's own upkeep with nothing to paint.
        report(state, "idle, vault open, window hidden",
            measure(seconds, rounds, [window](bool) { window->hide(); }, app.bare));
        window->show();
        app.session->lock();
        if (!waitFor([&app] { return app.controller->welcome() && app.controller->welcome()->isReady(); })) {
            state.SkipWithError("the door did not come back");
            return;
        }
        report(state, "idle, vault locked, window shown", measure(seconds, rounds, showProject, app.bare));
        report(state, "idle, vault locked, window hidden",
            measure(seconds, rounds, [window](bool) { window->hide(); }, app.bare));
    }
}
BENCHMARK(BM_IdleWindow)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
