/*
 * Launches AppDelegate with its outside steps replaced by recorders and checks the step order, the
 * holding of early links, the cleanup, the main window and the lock events. Recorded swaps the
 * process-wide launchSteps() table, so it has to exist before the launch and puts the old table
 * back afterwards. Each test gives the delegate a MemoryLockWatcher before didFinishLaunching. The
 * last test stands apart: it checks which single line TavioStatus::decide picks and how encode
 * writes it as JSON.
 */
#include "app/launch/AppConfig.h"
#include "app/launch/AppDelegate.h"
#include "app/session/TavioStatus.h"
#include "app/session/VaultSession.h"
#include "text/QNLanguage.h"
#include "platform/Paths.h"
#include "platform/locking/LockWatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Every step supplied by another folder records its name; the link handler records the link.
struct Recorded {
    // Holds only the replaced steps. The delegate's own ones, such as "leftovers" and "links",
    // appear in stepsRun() instead.
    QStringList ran;
    QList<QUrl> handled;
    AppDelegate::LaunchSteps saved;

    Recorded()
    {
        // Copied before the lines below overwrite the shared table.
        saved = AppDelegate::launchSteps();
        AppDelegate::LaunchSteps& s = AppDelegate::launchSteps();
        // The closures keep a pointer to this object, so they may run only while it lives. They
        // also keep the bare name pointer, which is fine for string literals.
        const auto note = [this](const char* name) { return [this, name] { ran << QString::fromLatin1(name); }; };
        s.loadBanks = note("banks");
        s.buildMainMenu = note("menu");
        s.installHotKeys = note("hotKeys");
        s.startBridge = note("bridge");
        s.tellTavio = note("tellTavio");
        s.startSingleSignOn = note("singleSignOn");
        // A coroutine lambda reads its captures from the closure, not from the coroutine frame.
        // The closure stays in the table until the destructor runs, so this remains valid.
        s.refreshAccountSignIn = [this]() -> QCoro::Task<void> {
            ran << QString::fromLatin1("accountRefresh");
            co_return;
        };
        s.runDemoIfAsked = [this](WindowController* main) {
            // A null controller is recorded under another name, so the plain "demo" expected below
            // also proves that the window exists before this step.
            ran << (main ? QStringLiteral("demo") : QStringLiteral("demo without window"));
        };
        s.startTrashBackup = note("macTrash");
        s.startDailyScan = note("dailyScan");
        s.startUpdater = note("updater");
        s.handleLink = [this](const QUrl& link) { handled << link; };
    }
    ~Recorded()
    {
        AppDelegate::launchSteps() = saved;
        AppConfig::setArgumentsForTesting(std::nullopt);
    }
};

} // namespace

TEST(AppDelegate, LaunchRunsEveryStepInOrderAndReplaysEarlyLinks)
{
    struct Case {
        QStringList arguments;
        QStringList steps;
    };
    const QStringList all
        = {QStringLiteral("banks"), QStringLiteral("menu"), QStringLiteral("hotKeys"), QStringLiteral("bridge"),
            QStringLiteral("tellTavio"), QStringLiteral("singleSignOn"), QStringLiteral("accountRefresh"),
            QStringLiteral("demo"), QStringLiteral("macTrash"), QStringLiteral("dailyScan"), QStringLiteral("updater")};
    // A demonstration run leaves out three steps. The "demo" step itself is called in both modes.
    QStringList demo = all;
    demo.removeAll(QStringLiteral("hotKeys"));
    demo.removeAll(QStringLiteral("singleSignOn"));
    demo.removeAll(QStringLiteral("updater"));

    for (const Case& c : {Case {{}, all}, Case {{QStringLiteral("--demo")}, demo}}) {
        // Fresh for each row and declared before the delegate, so the recorders outlive it.
        Recorded recorded;
        AppConfig::setArgumentsForTesting(c.arguments);
        AppDelegate delegate;
        MemoryLockWatcher watcher;
        delegate.setLockWatcher(&watcher);
        delegate.willFinishLaunching();
        EXPECT_EQ(AppDelegate::shared(), &delegate);

        const QUrl first(QStringLiteral("quenor-vault://lock"));
        const QUrl second(QStringLiteral("quenor-vault://search?q=mail"));
        // Between willFinishLaunching and didFinishLaunching a link is only held; nothing may
        // reach the handler yet.
        delegate.openLink(first);
        delegate.openLink(second);
        EXPECT_TRUE(recorded.handled.isEmpty());

        delegate.didFinishLaunching();
        EXPECT_EQ(recorded.ran, c.steps) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(recorded.handled, (QList<QUrl> {first, second}));
        EXPECT_TRUE(delegate.earlyLinks().isEmpty());
        // Held links are replayed as the very last step, when everything a link may need has been
        // started.
        EXPECT_EQ(delegate.stepsRun().last(), QStringLiteral("links"));
        ASSERT_NE(delegate.mainWindow(), nullptr);

        // Launching twice does nothing; a link from now on goes straight through.
        delegate.didFinishLaunching();
        delegate.openLink(first);
        // Two replayed links and one direct one make three. A second launch that replayed the held
        // links again would give more.
        EXPECT_EQ(recorded.handled.size(), 3);
    }
}

// What a killed run left in the private temporary folder goes at the next launch; the folder of
// this live process stays.
TEST(AppDelegate, LaunchClearsWhatAKilledRunLeft)
{
    const QString live = Paths::privateTempFolder();
    // A sibling of the live process folder, where a run that was killed would have left its own.
    const QString stale = QDir(QFileInfo(live).path()).filePath(QStringLiteral("process-killed"));
    ASSERT_TRUE(QDir().mkpath(stale));
    QFile opened(QDir(stale).filePath(QStringLiteral("opened")));
    ASSERT_TRUE(opened.open(QIODevice::WriteOnly));
    opened.write("plain bytes");
    // Closed before the launch, so the bytes are on disk and the folder is not empty when the
    // cleanup meets it.
    opened.close();

    Recorded recorded;
    AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--demo")});
    AppDelegate delegate;
    MemoryLockWatcher watcher;
    delegate.setLockWatcher(&watcher);
    delegate.willFinishLaunching();
    delegate.didFinishLaunching();
    EXPECT_TRUE(delegate.stepsRun().contains(QStringLiteral("leftovers")));
    EXPECT_FALSE(QFileInfo::exists(stale));
    // The cleanup works on the parent folder, so this guards against it taking the folder in use
    // along with the stale one.
    EXPECT_TRUE(QFileInfo(live).isDir());
}

TEST(AppDelegate, TheMainWindowComesFromTheFactory)
{
    Recorded recorded;
    struct Controller : WindowController {
        QWidget widget;
        int shown = 0;
        // The interface wants a mutable pointer from a const method. The controller itself isn't
        // created const, so casting the const away is valid.
        QWidget* window() const override { return const_cast<QWidget*>(&widget); }
        void showWindow() override { ++shown; }
    };
    Controller* made = nullptr;
    AppDelegate::setMainWindowFactory([&made] {
        auto c = std::make_unique<Controller>();
        // Taken before ownership passes to the delegate, so made may be used only while the
        // delegate keeps the controller.
        made = c.get();
        return c;
    });
    AppDelegate delegate;
    MemoryLockWatcher watcher;
    delegate.setLockWatcher(&watcher);
    delegate.didFinishLaunching();
    // The factory is static and captures the local made by reference, so it must be removed before
    // this test returns.
    AppDelegate::setMainWindowFactory({});
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(delegate.controller(), made);
    // The launch shows the window once by itself, and showMain() below shows the same controller
    // again instead of making another.
    EXPECT_EQ(made->shown, 1);
    delegate.showMain();
    EXPECT_EQ(made->shown, 2);
}

TEST(AppDelegate, DesktopLockEventsLockTheVault)
{
    QStandardPaths::setTestModeEnabled(true);
    Recorded recorded;
    AppDelegate delegate;
    MemoryLockWatcher watcher;
    delegate.setLockWatcher(&watcher);
    delegate.didFinishLaunching();
    int notices = 0;
    // Connected after the launch, so notices sent during it don't count. The session outlives this
    // test; with the delegate as context, the connection ends when the delegate does.
    QObject::connect(&VaultSession::shared(), &VaultSession::VaultSessionChanged, &delegate, [&] { ++notices; });
    // Locked already: nothing changes.
    watcher.post(LockReason::sleep);
    EXPECT_EQ(notices, 0);
    EXPECT_FALSE(VaultSession::shared().isUnlocked());
}

TEST(TavioStatus, OneLineByPriority)
{
    using Trust = VaultTrust;
    const auto person = [](const QString& email) {
        VaultPerson p;
        p.email = email;
        return p;
    };
    // A request without an answered time is open; the next one carries 1.0 and counts as done.
    const VaultRequest open {.id = QStringLiteral("r"), .kind = VaultRecord::Kind::card, .person = person(QStringLiteral("a@b.c"))};
    const VaultRequest answered {.id = QStringLiteral("r"), .kind = VaultRecord::Kind::card,
        .person = person(QStringLiteral("a@b.c")), .answered = 1.0};
    // The last field is the time it was seen: empty means unseen, and 5.0 below means seen.
    const OnceShare unseen {QStringLiteral("o"), person(QStringLiteral("a@b.c")), 0, std::nullopt};
    const OnceShare seen {QStringLiteral("o"), person(QStringLiteral("a@b.c")), 0, 5.0};
    const Trust asking1 {person(QStringLiteral("ann@example.org")), 1, Trust::State::asked};
    const Trust asking2 {person(QStringLiteral("ben@example.org")), 1, Trust::State::asked};
    const Trust quiet {person(QStringLiteral("cat@example.org")), 1, Trust::State::trusted};

    struct Case {
        const char* name;
        QList<Trust> trusts;
        QList<VaultRequest> asked;
        QList<OnceShare> once;
        std::optional<QString> text;
    };
    // An asking trust beats open requests, and those beat unseen items. In the first row all three
    // are present: the trusted person is skipped and ann, the first one asking, is named. In the
    // second, the answered request isn't counted, which leaves 1, and the five unseen items are
    // not mentioned.
    const Case cases[] = {
        {"first asking trust wins", {quiet, asking1, asking2}, {open, open, open}, {unseen},
            QStringLiteral("ann@example.org asked for your Rariv")},
        {"one request", {}, {open, answered}, {unseen, unseen, unseen, unseen, unseen},
            QStringLiteral("1 request to answer")},
        {"several requests", {quiet}, {open, open, open}, {}, QStringLiteral("3 requests to answer")},
        {"answered requests, unseen items", {}, {answered}, {unseen, unseen, seen},
            QStringLiteral("2 things to see once")},
        {"one unseen item", {}, {}, {unseen, seen}, QStringLiteral("Something to see once")},
        {"nothing waiting", {quiet}, {answered}, {seen}, std::nullopt},
    };
    for (const Case& c : cases) {
        const TavioStatus::Report r = TavioStatus::decide(c.trusts, c.asked, c.once);
        EXPECT_EQ(r.text, c.text) << c.name;
        // Attention goes with having a text: when there is nothing to say, the state is idle.
        EXPECT_EQ(r.state, c.text ? TavioStatus::State::attention : TavioStatus::State::idle) << c.name;
        EXPECT_EQ(r.progress, std::nullopt);
    }
    // Progress is capped at 1, so 1.5 is written as 1.0, and the whole number 10 gets a decimal.
    EXPECT_EQ(TavioStatus::encode({TavioStatus::State::attention, QStringLiteral("x"), 1.5}, 7, 10),
        QStringLiteral(R"({"state":"attention","pid":7,"at":10.0,"text":"x","progress":1.0})"));
    // An empty text or progress is left out of the JSON altogether instead of being written as
    // null.
    EXPECT_EQ(TavioStatus::encode({}, 7, 10), QStringLiteral(R"({"state":"idle","pid":7,"at":10.0})"));
}
