// The application left alone, as main() assembles it: the install sequence, the delegate's launch
// with the real window, the fill engine started by the vault's opening as it is on the desktop,
// 1,000 items in the vault, then the vault locked at the door. Each state is left idle for a
// stretch while the CPU time of every thread of the process is read from the kernel, with the
// main thread's wake-ups. An idle application should cost next to nothing: the figure is the share
// of one core, with a goal of at most 1%.
//
// The bare side is a plain QMainWindow of the same size shown on the same desktop by a second
// process (this program started again), measured over the same stretches by the same counters, so
// it shares the machine's state without sharing the application's timers. Within a row the
// rounds alternate which of the two windows is in front and active.
//
// The launch steps that reach outside this machine (the updater) or need the person's accounts
// elsewhere (sign-on) stay still; the rest run as in main(): the hot keys, the bridge, the
// side-column link, the Trash backup and the daily scan.
//
// RARIV_IDLE_SECONDS sets the stretch each row is measured over (20 by default);
// RARIV_IDLE_ROUNDS how many rounds it is cut into (2).
#include "BenchRecords.h"
#include "BuildPath.h"
#include "Paired.h"
#include "WidgetsMain.h"
#include "assembly/Assembled.h"
#include "app/launch/AppConfig.h"
#include "app/launch/AppDelegate.h"
#include "app/session/VaultSession.h"
#include "fill/engine/FillHelper.h"
#include "platform/WaitFor.h"
#include "support/Accounts.h"
#include "support/RunTask.h"
#include "support/TestStore.h"
#include "window/MainView.h"
#include "window/VaultWindowController.h"
#include "window/WelcomeView.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <QSocketNotifier>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// User and system time of every thread of this process, those that ended included, and the
// wake-ups of its main thread (the times it went to sleep and was woken, as the kernel counts them).
struct Use {
    double seconds = 0;
    double mainWakeUps = 0;
};

Use ownUse()
{
    Use use;
    rusage self {};
    getrusage(RUSAGE_SELF, &self);
    auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    use.seconds = s(self.ru_utime) + s(self.ru_stime);
    std::ifstream status("/proc/thread-self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            use.mainWakeUps = std::stod(line.substr(24));
    return use;
}

// Runs the event loop for `ms` without spinning: the loop sleeps until something is due.
void idleFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}


int setting(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

struct Share {
    double core = 0; // of one core
    double wakeUps = 0; // of the main thread, a second
};
struct Idle {
    Share project;
    Share bare;
};

// The plain window in its own process, started again from this program.
struct BareWindow {
    QProcess process;

    bool start(QSize size)
    {
        process.setProgram(QCoreApplication::applicationFilePath());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RARIV_IDLE_BARE"), QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        if (!process.waitForStarted())
            return false;
        // It says "shown" once its window is mapped.
        return test::waitFor([this] { return process.readAll().contains("shown"); }, 20000);
    }
        void tell(const char* word)
    {
        process.write(word);
        process.write("\n");
        process.waitForBytesWritten();
    }
    // Its own count, asked by a line on its input (one wake-up of its own, counted in its figure).
    Use use()
    {
        process.readAll();
        tell("use");
        QByteArray line;
        while (!line.endsWith('\n') && process.waitForReadyRead(5000))
            line += process.readAll();
        const QList<QByteArray> words = line.trimmed().split(' ');
        return {words.value(1).toDouble(), words.value(2).toDouble()};
    }
    ~BareWindow()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
};

// The main of the bare process: a plain QMainWindow shown, told by lines on its input to come to
// the front ("front"), to hide ("hide"), to show ("show") or to hold a focused QLineEdit, whose
// cursor blinks as the door's does ("field"); it ends when its input closes.
int bareMain(int argc, char** argv, const QByteArray& size)
{
    QApplication app(argc, argv);
    QMainWindow window;
    const QList<QByteArray> wh = size.split('x');
    window.resize(wh.value(0).toInt(), wh.value(1).toInt());
    window.show();
    QSocketNotifier notifier(0, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char line[64] = {};
        const qint64 got = ::read(0, line, sizeof line - 1);
        if (got <= 0) {
            app.quit();
            return;
        }
        const QByteArray word = QByteArray(line, int(got)).trimmed();
        if (word == "front") {
            window.show();
            window.raise();
            window.activateWindow();
        } else if (word == "hide") {
            window.hide();
        } else if (word == "show") {
            window.show();
        } else if (word == "use") {
            const Use use = ownUse();
            std::printf("use %.6f %.0f\n", use.seconds, use.mainWakeUps);
            std::fflush(stdout);
        } else if (word == "field") {
            auto* field = new QLineEdit;
            window.setCentralWidget(field);
            field->setFocus();
        }
    });
    QTimer::singleShot(500, [] {
        std::printf("shown\n");
        std::fflush(stdout);
    });
    return app.exec();
}

// With RARIV_IDLE_TRACE set, what woke the main thread in each stretch: timer, paint, socket and
// queued-call events by the class and name of the object they went to, most first.
struct Tracer : QObject {
    QHash<QString, int> counts;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Timer || type == QEvent::Paint || type == QEvent::UpdateRequest || type == QEvent::SockAct
            || type == QEvent::MetaCall || type == QEvent::UpdateLater) {
            const char* what = type == QEvent::Timer ? "timer"
                : type == QEvent::Paint              ? "paint"
                : type == QEvent::SockAct            ? "socket"
                : type == QEvent::MetaCall           ? "call"
                                                     : "update";
            QString name = QString::fromLatin1(what) + u' ' + QString::fromLatin1(watched->metaObject()->className());
            if (!watched->objectName().isEmpty())
                name += u'/' + watched->objectName();
            if (auto* timer = qobject_cast<QTimer*>(watched))
                name += QStringLiteral(" every %1 ms").arg(timer->interval());
            if (QObject* parent = watched->parent())
                name += QStringLiteral(" in ") + QString::fromLatin1(parent->metaObject()->className());
            ++counts[name];
        }
        return false;
    }
    void print(double seconds)
    {
        QList<std::pair<int, QString>> sorted;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            sorted.append({it.value(), it.key()});
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (qsizetype i = 0; i < sorted.size() && i < 15; ++i)
            std::printf("  %6.1f/s  %s\n", sorted[i].first / seconds, qPrintable(sorted[i].second));
        counts.clear();
    }
};

// Alternates `rounds` stretches, each side's window in front for half of them, both processes
// measured over every stretch. A few seconds untimed after each switch let anything the switch
// started come to rest.
Idle measure(int seconds, int rounds, BareWindow& bare, const std::function<void()>& projectFront,
    const char* bareFront = "front")
{
    const int slice = seconds * 1000 / rounds;
    Use project, plain;
    for (int i = 0; i < rounds; ++i) {
        if (i % 2 == 0)
            projectFront();
        else if (bareFront)
            bare.tell(bareFront);
        idleFor(3000);
        static Tracer* tracer = [] {
            Tracer* made = nullptr;
            if (!qEnvironmentVariableIsEmpty("RARIV_IDLE_TRACE")) {
                made = new Tracer;
                qApp->installEventFilter(made);
            }
            return made;
        }();
        if (tracer)
            tracer->counts.clear();
        const Use b0 = bare.use(), a0 = ownUse();
        idleFor(slice);
        const Use a1 = ownUse(), b1 = bare.use();
        if (tracer)
            tracer->print(slice / 1000.0);
        project.seconds += a1.seconds - a0.seconds;
        project.mainWakeUps += a1.mainWakeUps - a0.mainWakeUps;
        plain.seconds += b1.seconds - b0.seconds;
        plain.mainWakeUps += b1.mainWakeUps - b0.mainWakeUps;
    }
    const double spent = double(slice) * rounds / 1000;
    return {{project.seconds / spent, project.mainWakeUps / spent}, {plain.seconds / spent, plain.mainWakeUps / spent}};
}

std::string described(const Share& share)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f%% of a core, %.0f wake-ups/s", share.core * 100, share.wakeUps);
    return text;
}

void report(benchmark::State& state, const std::string& figure, const Idle& idle,
    const std::string& bareIs = " (plain window)")
{
    state.counters[figure + " projectPercent"] = idle.project.core * 100;
    state.counters[figure + " barePercent"] = idle.bare.core * 100;
    state.counters[figure + " projectWakeUps"] = idle.project.wakeUps;
    // The goal is the share itself, so the ratio column carries the project's percent of a core.
    bench::row(figure, described(idle.project), described(idle.bare) + bareIs, idle.project.core * 100,
        1.0, true);
}

const QString password = QStringLiteral("correct horse battery staple");

// A person's desktop has its keyring open; a throw-away desktop gets one of its own, unlocked with
// a throw-away password, as the session scripts of the tests start it.
void keyringOpen()
{
    if (QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")))
        return;
    QProcess keyring;
    keyring.start(QStringLiteral("gnome-keyring-daemon"), {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!keyring.waitForStarted())
        return;
    keyring.write("rariv-bench");
    keyring.closeWriteChannel();
    keyring.waitForFinished(20000);
}

void BM_IdleWindow(benchmark::State& state)
{
    const int seconds = setting("RARIV_IDLE_SECONDS", 20);
    const int rounds = setting("RARIV_IDLE_ROUNDS", 2);
    const int items = setting("RARIV_IDLE_ITEMS", 1000);
    QTemporaryDir root(QStringLiteral("/dev/shm/rariv-bench-XXXXXX"));
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, root.filePath(QString::fromLatin1(name)).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("RARIV_TESTSTORE"))
        qputenv("RARIV_TESTSTORE", QByteArray::fromStdString(buildProgram(RARIV_TESTSTORE_PATH)));
    keyringOpen();
    test::TestStore store;
    AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--server"), store.url().toString()});

    // The steps launchedQuietly stills that stay on this machine run as main() runs them.
    test::assembled();
    const AppDelegate::LaunchSteps steps = AppDelegate::launchSteps();
    AppDelegate* delegate = test::launchedQuietly();
    for (const auto* step :
        {&steps.installHotKeys, &steps.startBridge, &steps.tellTavio, &steps.startTrashBackup, &steps.startDailyScan})
        if (*step)
            (*step)();
    auto* controller = dynamic_cast<VaultWindowController*>(delegate->controller());
    QWidget* window = delegate->mainWindow();
    if (!controller || !window || !controller->welcome()) {
        state.SkipWithError("the application did not launch");
        return;
    }
    const test::Signup signup = test::signUp(store, QStringLiteral("idle@example.org"), password);
    controller->welcome()->onOpen(signup.account);
    VaultSession& session = VaultSession::shared();
    if (!test::waitFor([&] { return session.isUnlocked() && controller->main(); }, 60000)) {
        state.SkipWithError("the vault did not open");
        return;
    }
    VaultSpace space = test::runTask(session.space());
    for (VaultRecord& record : benchRecords(items))
        test::runTask(space.save(std::move(record)));
    test::runTask(session.refresh());
    if (!test::waitFor([&] { return session.snapshot().entries.size() >= items; }, 60000)) {
        state.SkipWithError("the items did not arrive");
        return;
    }
    // The fill engine runs where the desktop lets it, as on a person's machine.
    const bool filling = FillHelper::liveDesktop() && FillHelper::shared().isRunning();
    std::printf("fill engine %s\n", filling ? "running" : "not running (no X11 desktop)");

    BareWindow bare;
    if (!bare.start(window->size())) {
        state.SkipWithError("the plain window did not start");
        return;
    }
    const auto projectFront = [window] {
        window->show();
        window->raise();
        window->activateWindow();
    };
    for (auto _ : state) {
        report(state, "idle, 1,000 items, window shown, unlocked", measure(seconds, rounds, bare, projectFront));
        window->hide();
        bare.tell("hide");
        report(state, "idle, 1,000 items, window hidden, unlocked", measure(seconds, rounds, bare, [] {}, nullptr));
        bare.tell("show");
        projectFront();
        session.lock();
        bare.tell("field");
        if (!test::waitFor([&] { return controller->welcome() && controller->welcome()->isReady(); }, 60000)) {
            state.SkipWithError("the door did not come back");
            return;
        }
        report(state, "idle, 1,000 items, window shown, locked", measure(seconds, rounds, bare, projectFront),
            " (plain window, a QLineEdit focused)");
    }
    AppConfig::setArgumentsForTesting(std::nullopt);
}
BENCHMARK(BM_IdleWindow)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    const QByteArray bareSize = qgetenv("RARIV_IDLE_BARE");
    if (!bareSize.isEmpty())
        return bareMain(argc, argv, bareSize);
    // The assembled application is never taken down in main() either (the process ends with it):
    // once the figures are out, the process ends without running the teardown.
    return runWidgetBenchmarks(argc, argv, [] {
        std::fflush(stdout);
        std::_Exit(0);
    });
}
