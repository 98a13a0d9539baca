// The fill engine's watch over an in-memory desktop: when the focus counts as steady, which field
// is a new one, dismissals, programs and pages, the locked card, the remembered second step and
// system prompts.
#include "FillDesk.h"

#include "core/sites/VaultSites.h"
#include "fill/FillLaunch.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QEventLoop>
#include <QTimer>

using namespace test;

TEST(FillEngine, SettingsReadAnythingButABooleanAsOn)
{
    FillDesk desk;
    struct Case {
        const char* what;
        QVariant stored;
        bool on;
    };
    const Case cases[] = {
        {"unset", QVariant(), true},
        {"text", QVariant(QStringLiteral("false")), true},
        {"number", QVariant(0), true},
        {"false", QVariant(false), false},
        {"true", QVariant(true), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.stored.isValid())
            desk.settings.setValue(FillHelper::signsInKey, c.stored);
        else
            desk.settings.remove(FillHelper::signsInKey);
        EXPECT_EQ(desk.engine->signsIn(), c.on);
    }
    desk.engine->setOn(false);
    EXPECT_FALSE(desk.engine->isRunning());
    desk.engine->setOn(true);
    EXPECT_TRUE(desk.engine->isRunning());
    desk.engine->stop();
}

TEST(FillEngine, OffersOnceTheFocusHeldAndHidesAsSoonAsItMoves)
{
    SignInDesk desk;
    desk.entries = {login(QStringLiteral("Mail"), QStringLiteral("ann"), QStringLiteral("pw"), QStringLiteral("mail.example.com"))};
    desk.access->setFocused(desk.password);
    desk.tick();
    EXPECT_FALSE(desk.card().isPresented());
    desk.tick(0.2);
    EXPECT_FALSE(desk.card().isPresented()) << "0.2 seconds is not steady yet";
    desk.tick(FillDesk::steadyTime - 0.2);
    ASSERT_TRUE(desk.card().isPresented());
    EXPECT_EQ(desk.card().state(), FillPill::State::offer);
    EXPECT_EQ(desk.card().heading(), QStringLiteral("ann"));
    EXPECT_EQ(desk.engine->offeredFor(), QStringLiteral("42:100,620,300"));

    // A taller field (its lower edge kept) is the same field; a wider one is new, and the card
    // goes at once.
    desk.access->node(desk.password).extents = QRect(100, 236, 300, 44);
    desk.tick(0.2);
    EXPECT_TRUE(desk.card().isPresented());
    EXPECT_EQ(desk.engine->offeredFor(), QStringLiteral("42:100,620,300"));
    desk.access->node(desk.password).extents = QRect(100, 236, 320, 44);
    desk.tick(0.2);
    EXPECT_FALSE(desk.card().isPresented());
    desk.tick(FillDesk::steadyTime);
    EXPECT_TRUE(desk.card().isPresented());
    EXPECT_EQ(desk.engine->offeredFor(), QStringLiteral("42:100,620,320"));
}

TEST(FillEngine, DismissalsByHostAndByWindow)
{
    SignInDesk desk;
    desk.entries = {login(QStringLiteral("Mail"), QStringLiteral("ann"), QStringLiteral("pw"), QStringLiteral("mail.example.com"))};
    desk.access->setFocused(desk.password);
    desk.steady();
    ASSERT_TRUE(desk.card().isPresented());
    desk.card().notNow();
    EXPECT_FALSE(desk.card().isPresented());
    EXPECT_EQ(desk.engine->dismissedHost(), QStringLiteral("mail.example.com"));
    EXPECT_EQ(desk.engine->dismissals().windows.size(), 1);

    // Back on the field later: the window stays dismissed.
    desk.access->setFocused(desk.user);
    desk.steady();
    desk.access->setFocused(desk.password);
    desk.steady();
    EXPECT_FALSE(desk.card().isPresented());

    // The same host in another window: still no card, the host is dismissed.
    const auto other = desk.program(43, firefox, QStringLiteral("Firefox"));
    const AxElement web = desk.document(43, other.window, QStringLiteral("https://mail.example.com/"));
    const AxElement box = desk.node(AxRole::passwordText, 43, web, QRect(500, 300, 200, 30));
    desk.access->setFocused(box);
    desk.steady();
    EXPECT_FALSE(desk.card().isPresented());

    // A forced offer (the floating button, the hot key) still offers there.
    desk.await(desk.engine->offer(*desk.page, true, box, std::nullopt, true, std::nullopt));
    EXPECT_TRUE(desk.card().isPresented());
}

TEST(FillEngine, ProgramsGetTheThirtyFavouritesAndNewestOnPasswordBoxesOnly)
{
    FillDesk desk;
    const auto app = desk.program(7, QStringLiteral("/usr/bin/telegram-desktop"), QStringLiteral("Telegram"));
    const AxElement password = desk.node(AxRole::passwordText, 7, app.window, QRect(10, 50, 200, 30));
    const AxElement plain = desk.node(AxRole::entry, 7, app.window, QRect(10, 100, 200, 30));
    for (int i = 0; i < 40; ++i) {
        VaultEntry e = login(QStringLiteral("Telegram %1").arg(i), QStringLiteral("u%1").arg(i), QStringLiteral("p"), {}, i);
        e.record.favourite = i == 3;
        desk.entries.append(e);
    }
    desk.entries.append(login(QStringLiteral("Mail"), QStringLiteral("m"), QStringLiteral("p")));
    desk.page.reset();

    desk.access->setFocused(plain);
    desk.steady();
    EXPECT_FALSE(desk.card().isPresented()) << "a plain text box of a program gets no card";

    desk.access->setFocused(password);
    desk.steady();
    ASSERT_TRUE(desk.card().isPresented());
    EXPECT_EQ(desk.card().state(), FillPill::State::choices);
    ASSERT_EQ(desk.card().logins().size(), FillHelper::mostAppLogins);
    EXPECT_EQ(desk.card().logins().at(0).record.title, QStringLiteral("Telegram 3"));
    EXPECT_EQ(desk.card().logins().at(1).record.title, QStringLiteral("Telegram 39"));
    EXPECT_EQ(desk.card().detail(), QStringLiteral("Telegram"));
    EXPECT_EQ(desk.card().moreText(), QStringLiteral("24 more in Quenor Rariv"));
}

TEST(FillEngine, APageWhoseAddressCannotBeReadIsOfferedNothing)
{
    // A login of another site whose title and website hold the browser's name: matched by the
    // program's name, its password would go to whatever page is in front.
    struct Case {
        const char* what;
        QString program;
        bool inPage;
        double msPerRead;
        bool offered;
    };
    const Case cases[] = {
        {"a browser's page that names no address", firefox, true, 0, false},
        {"a browser's own box outside any page", firefox, false, 0, false},
        {"a browser that does not answer the walk in time", firefox, true, 250, false},
        {"a browser outside the table, on a page", QStringLiteral("/home/ann/firefox/firefox"), true, 0, false},
        {"a program of its own of that name", QStringLiteral("/usr/bin/firefox-sync-tool"), false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FillDesk desk;
        desk.entries = {login(QStringLiteral("Firefox sync"), QStringLiteral("bob.sync"), QStringLiteral("Sync-Secret-42"),
            QStringLiteral("https://accounts.firefox.com"))};
        const auto browser = desk.program(42, c.program, QStringLiteral("Firefox"));
        AxElement holder = browser.window;
        if (c.inPage) {
            holder = desk.node(AxRole::other, 42, desk.document(42, browser.window, {}));
            holder = desk.node(AxRole::label, 42, holder);
        }
        desk.access->setFocused(desk.node(AxRole::passwordText, 42, holder, QRect(100, 250, 300, 30), AxState::focusable));
        desk.page.reset();
        desk.msPerRead = c.msPerRead;
        desk.steady();
        EXPECT_EQ(desk.card().isPresented(), c.offered);
        if (!c.offered) {
            EXPECT_TRUE(desk.card().logins().isEmpty());
            EXPECT_FALSE(desk.engine->offeredFor()) << "looked at again once the page can be read";
        }
    }
}

TEST(FillEngine, LockedCardOnSignInPagesOnly)
{
    SignInDesk desk;
    desk.open = false;
    desk.access->setFocused(desk.user);
    desk.steady();
    ASSERT_TRUE(desk.card().isPresented());
    EXPECT_EQ(desk.card().state(), FillPill::State::locked);
    EXPECT_EQ(desk.card().heading(), QStringLiteral("Your Rariv is locked"));
    EXPECT_EQ(desk.card().logoLabel(), QStringLiteral("Locked"));
    // Where the fingerprint check can open it here, the card says so and offers to fill after it.
    desk.card().showLocked(QUrl(QStringLiteral("https://example.com/login")), desk.user, std::nullopt, true);
    EXPECT_EQ(desk.card().heading(), QStringLiteral("Fingerprint to fill"));
    EXPECT_EQ(desk.card().logoLabel(), QStringLiteral("Fingerprint"));

    FillDesk native;
    native.open = false;
    const auto app = native.program(7, QStringLiteral("/usr/bin/telegram-desktop"), QStringLiteral("Telegram"));
    native.access->setFocused(native.node(AxRole::passwordText, 7, app.window, QRect(10, 50, 200, 30)));
    native.steady();
    EXPECT_FALSE(native.card().isPresented());

    // Locking drops the card's contents and the remembered step.
    desk.engine->setPending(
        FillGuard::PendingStep {QStringLiteral("X"), QStringLiteral("example.com"), desk.clock.steadySeconds()});
    desk.engine->vaultChanged();
    EXPECT_FALSE(desk.engine->pending());
    EXPECT_FALSE(desk.card().isPresented());
}

TEST(FillEngine, PlainHttpOnlyOnLocalhost)
{
    struct Case {
        const char* address;
        bool offered;
    };
    // Logins never match a host without a dot, so localhost is checked by the rule itself.
    EXPECT_TRUE(FillHelper::isSecure(QUrl(QStringLiteral("http://localhost:8080/login"))));
    EXPECT_FALSE(FillHelper::isSecure(QUrl(QStringLiteral("http://localhost.example.com/"))));
    EXPECT_TRUE(FillHelper::isSecure(QUrl(QStringLiteral("http://signin.localhost:8080/"))));
    EXPECT_FALSE(FillHelper::isSecure(QUrl(QStringLiteral("http://signin.localhost.example.com/"))));
    EXPECT_FALSE(FillHelper::isSecure(QUrl(QStringLiteral("ftp://localhost/"))));
    const Case cases[] = {
        {"http://mail.example.com/login", false},
        {"http://localhost.example.com/login", false},
        {"https://mail.example.com/login", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        SignInDesk desk;
        const QUrl page(QString::fromLatin1(c.address));
        desk.entries = {login(QStringLiteral("Site"), QStringLiteral("ann"), QStringLiteral("pw"), page.host())};
        desk.await(desk.engine->offer(page, false, desk.password, std::nullopt, true, std::nullopt));
        EXPECT_EQ(desk.card().isPresented(), c.offered);
    }
}

TEST(FillEngine, ALoginForOneMachineIsOfferedOnItsOwnHostAndPortOnly)
{
    // A host that names one machine (an address, a single label) has no site that takes in other
    // hosts, so its logins are matched by host and port: another port may be another program.
    struct Case {
        const char* page;
        QStringList offered;
    };
    const auto saved = [](const char* user, const char* website) {
        return login(QString::fromLatin1(user), QString::fromLatin1(user), QStringLiteral("pw"), QString::fromLatin1(website));
    };
    const QList<VaultEntry> entries {saved("ann", "http://localhost:8765"), saved("bob", "localhost:8765/admin"),
        saved("cy", "https://localhost"), saved("dee", "http://127.0.0.1:8765"), saved("eve", "192.168.1.1"),
        saved("fay", "https://[2001:db8::1]:8443/login"), saved("gus", "[::1]:8765"), saved("hal", "https://router"),
        saved("ivy", "router.example.com"), saved("jo", "https://accounts.firefox.com")};
    const Case cases[] = {
        {"http://localhost:8765/", {QStringLiteral("ann"), QStringLiteral("bob")}},
        {"http://LOCALHOST:8765/login", {QStringLiteral("ann"), QStringLiteral("bob")}},
        {"http://localhost:9000/", {}},
        {"http://localhost/", {}},
        {"https://localhost/", {QStringLiteral("cy")}},
        // The loopback address is this machine too, and no other name of it shares its logins.
        {"http://127.0.0.1:8765/", {QStringLiteral("dee")}},
        {"http://127.0.0.1:8766/", {}},
        {"http://127.0.0.2:8765/", {}},
        {"https://192.168.1.1/", {QStringLiteral("eve")}},
        {"https://192.168.1.1:8443/", {}},
        {"https://192.168.1.10/", {}},
        // A name that only starts like an address is an ordinary site's.
        {"https://1.192.168.1.1.example.com/", {QStringLiteral("ivy")}},
        // Plain http on another machine is offered nothing.
        {"http://192.168.1.1/", {}},
        {"https://[2001:db8::1]:8443/", {QStringLiteral("fay")}},
        {"https://[2001:db8::1]/", {}},
        {"https://[2001:db8::2]:8443/", {}},
        {"http://[::1]:8765/", {QStringLiteral("gus")}},
        {"https://router/", {QStringLiteral("hal")}},
        {"https://router:8443/", {}},
        {"https://router.example.com/", {QStringLiteral("ivy")}},
        {"https://example.com/", {QStringLiteral("ivy")}},
        {"https://example.net/", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        const QUrl page(QString::fromLatin1(c.page));
        // Offered as the watch offers, and as the hot key offers on that page.
        for (const bool hotKey : {false, true}) {
            SignInDesk desk;
            desk.entries = entries;
            desk.page = page;
            desk.access->setFocused(desk.user);
            if (hotKey)
                desk.await(desk.engine->hotKeyPressed());
            else
                desk.await(desk.engine->offer(page, false, desk.user, std::nullopt, false, std::nullopt));
            QStringList users;
            for (const VaultEntry& e : desk.card().logins())
                users.append(e.record.value(QStringLiteral("Username")).value_or(QString()));
            EXPECT_EQ(desk.card().isPresented(), !c.offered.isEmpty()) << (hotKey ? "hot key" : "watch");
            EXPECT_EQ(users, c.offered) << (hotKey ? "hot key" : "watch");
        }
    }
}

TEST(FillEngine, AFrameOfAnotherSiteSchemeOrPortIsAnotherPage)
{
    struct Case {
        const char* page;
        const char* top;
        bool framed;
    };
    const Case cases[] = {
        {"https://mail.example.com/", "https://www.example.com/", false},
        {"https://mail.example.com/", "https://example.net/", true},
        {"http://localhost:8765/", "http://localhost:8765/frame", false},
        {"http://localhost:8765/", "http://localhost:8766/", true},
        {"http://localhost:8765/", "http://127.0.0.1:8765/", true},
        {"https://example.com/", "http://example.com/", true},
        {"https://example.com/", "https://example.com:8443/", true},
        {"https://example.com/", "https://example.com:443/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " in " + c.top);
        const QUrl top(QString::fromLatin1(c.top));
        EXPECT_EQ(FillHelper::framedBy(QUrl(QString::fromLatin1(c.page)), top), c.framed ? std::optional(top) : std::nullopt);
    }
}

TEST(FillEngine, TheCardGoesWhenRarivsOwnWindowComesForward)
{
    SignInDesk desk;
    desk.entries = {mail};
    desk.access->setFocused(desk.password);
    desk.steady();
    ASSERT_TRUE(desk.card().isPresented());
    // The person leaves the page for Rariv's main window: the card does not stay over it.
    const auto own = desk.program(1, ownProgram, QStringLiteral("Quenor Rariv"));
    desk.access->setFocused(desk.node(AxRole::entry, 1, own.window, QRect(20, 60, 300, 30)));
    desk.tick(0.2);
    EXPECT_FALSE(desk.card().isPresented());
}

TEST(FillEngine, SystemPromptHidesEverything)
{
    SignInDesk desk;
    desk.entries = {login(QStringLiteral("Mail"), QStringLiteral("ann"), QStringLiteral("pw"), QStringLiteral("mail.example.com"))};
    bool hidden = false;
    desk.engine->seams().promptShowing = [&](bool on) { hidden = on; };
    desk.access->setFocused(desk.password);
    desk.steady();
    ASSERT_TRUE(desk.card().isPresented());
    desk.windows->programs.insert(99, QStringLiteral("/usr/bin/pinentry-gnome3"));
    desk.windows->stack.prepend(DesktopWindow {99, 99, QRect(400, 300, 300, 200), std::nullopt, 1, {}});
    desk.tick(0.2);
    EXPECT_TRUE(hidden);
    EXPECT_FALSE(desk.card().isPresented());
    EXPECT_FALSE(desk.engine->offeredFor());
}

TEST(FillEngine, TheRememberedSecondStep)
{
    // The password screen of a sign-in whose user name went in earlier.
    struct Case {
        const char* what;
        std::optional<QString> address;
        bool sameWindow;
        double after;
        bool userShown;
        bool finished;
    };
    const Case cases[] = {
        {"same site, window, in time, name shown", QStringLiteral("https://login.example.com/pw"), true, 5, true, true},
        {"page site unknown", std::nullopt, true, 5, true, false},
        {"another site", QStringLiteral("https://login.other.com/pw"), true, 5, true, false},
        {"plain http", QStringLiteral("http://login.example.com/pw"), true, 5, true, false},
        {"another window", QStringLiteral("https://login.example.com/pw"), false, 5, true, false},
        {"too late", QStringLiteral("https://login.example.com/pw"), true, 91, true, false},
        {"name not on the page", QStringLiteral("https://login.example.com/pw"), true, 5, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FillDesk desk;
        const auto browser = desk.program(42, firefox, QStringLiteral("Firefox"));
        const AxElement web = desk.document(42, browser.window, QStringLiteral("https://login.example.com/pw"));
        if (c.userShown) {
            const AxElement name = desk.node(AxRole::staticText, 42, web, QRect(100, 150, 300, 20), AxState::showing);
            desk.access->node(name).text = QStringLiteral("ann@example.com");
            desk.access->node(name).info.name = QStringLiteral("ann@example.com");
        }
        const AxElement box = desk.node(AxRole::passwordText, 42, web, QRect(100, 250, 300, 30), AxState::focusable);
        const VaultEntry entry = login(QStringLiteral("Example"), QStringLiteral("ann@example.com"),
            QStringLiteral("s3cret"), QStringLiteral("example.com"));
        desk.entries = {entry};
        desk.page = c.address ? std::optional<QUrl>(QUrl(*c.address)) : std::nullopt;
        const auto window = desk.run(desk.fields->windowKey(box, 42));
        desk.engine->setPending(FillGuard::PendingStep {entry.id.toString(QUuid::WithoutBraces).toUpper(),
            QStringLiteral("example.com"), desk.clock.steadySeconds() - c.after,
            c.sameWindow ? window : std::optional<QString>(QStringLiteral("42:1")), QStringLiteral("ann@example.com")});
        desk.access->setFocused(box);
        desk.steady();
        EXPECT_EQ(desk.typed(), c.finished ? QStringLiteral("s3cret") : QString());
        EXPECT_EQ(desk.engine->pending().has_value(), !c.finished);
        if (c.finished) {
            EXPECT_EQ(desk.card().heading(), QStringLiteral("Signed in"));
            EXPECT_TRUE(desk.card().stepsShown());
        }
    }
}

TEST(FillEngine, ASlowTickMakesTheNextFiringsSkip)
{
    SignInDesk desk;
    int asked = 0;
    // The page reading takes 50 ms, as a hung browser might.
    FillHelper::Services s = desk.engine->services();
    s.currentPage = [&]() -> QCoro::Task<std::optional<QUrl>> {
        ++asked;
        QTimer wait;
        wait.setSingleShot(true);
        wait.start(50);
        co_await wait;
        co_return std::optional<QUrl>(QUrl(QStringLiteral("https://mail.example.com/")));
    };
    FillHelper slow(s);
    desk.access->setFocused(desk.password);
    slow.timerFired();
    desk.clock.advance(FillDesk::steadyTime);
    slow.timerFired();
    EXPECT_TRUE(slow.ticking());
    slow.timerFired();
    slow.timerFired();
    QEventLoop loop;
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(slow.ticking());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(slow.ticks(), 4);

    // Idle for more than four seconds: one tick in five firings.
    desk.idle->set(10);
    FillHelper idle(desk.engine->services());
    desk.access->setFocused(std::nullopt);
    int ran = 0;
    for (int i = 0; i < 10; ++i) {
        const int before = desk.access->reads();
        idle.timerFired();
        ran += desk.access->reads() > before ? 1 : 0;
    }
    EXPECT_EQ(ran, 2);
}

// A desktop that tells of its window and focus changes lets the watch rest while the person is
// away and everything is settled; each change starts it again, and a field still settling or a
// desktop that tells nothing keeps it looking once a second.
TEST(FillEngine, AwayOnASettledDesktopTheWatchRestsUntilTheDesktopChanges)
{
    const auto firings = [](FillDesk& desk, int count) {
        int ran = 0;
        for (int i = 0; i < count; ++i) {
            const int before = desk.access->reads();
            desk.engine->timerFired();
            ran += desk.access->reads() > before ? 1 : 0;
        }
        return ran;
    };
    SignInDesk desk;
    desk.access->tellsOfFocus = true;
    desk.windows->tellsOfChanges = true;
    desk.engine->start();
    desk.idle->set(10);
    desk.access->setFocused(std::nullopt);
    QCoreApplication::sendPostedEvents();

    // The first look of the stretch sees the desktop; the next firing finds nothing changed.
    EXPECT_EQ(firings(desk, 5), 1);
    EXPECT_FALSE(desk.engine->resting());
    EXPECT_EQ(firings(desk, 5), 0);
    EXPECT_TRUE(desk.engine->resting());
    EXPECT_TRUE(desk.engine->isRunning());

    // A focus move, told on another thread, reaches the engine as a posted call.
    desk.access->setFocused(desk.password);
    EXPECT_TRUE(desk.engine->resting());
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(desk.engine->resting());
    // The field is still settling after this look: the watch goes on looking until it is decided.
    EXPECT_EQ(firings(desk, 5), 1);
    desk.clock.advance(FillDesk::steadyTime);
    EXPECT_EQ(firings(desk, 5), 1);
    EXPECT_TRUE(desk.card().isPresented());
    EXPECT_EQ(firings(desk, 5), 1) << "a card on screen keeps the watch going";
    EXPECT_FALSE(desk.engine->resting());

    // A window change wakes it as well; stopping ends the rest.
    desk.card().forget();
    desk.access->setFocused(std::nullopt);
    QCoreApplication::sendPostedEvents();
    firings(desk, 10);
    ASSERT_TRUE(desk.engine->resting());
    desk.windows->changed();
    EXPECT_FALSE(desk.engine->resting());
    EXPECT_EQ(firings(desk, 5), 1);
    desk.engine->stop();
    EXPECT_FALSE(desk.engine->isRunning());

    // Back at the keyboard, every firing looks; and without change events it never rests.
    desk.engine->start();
    desk.idle->set(0);
    EXPECT_EQ(firings(desk, 10), 10);
    SignInDesk silent;
    silent.engine->start();
    silent.idle->set(10);
    EXPECT_EQ(firings(silent, 10), 2);
    EXPECT_FALSE(silent.engine->resting());
}

TEST(FillEngine, StartsOnlyOnX11OutsideTheDemoWithTheDesktopSupplied)
{
    EXPECT_TRUE(FillLaunch::mayRun(false, "xcb", true));
    EXPECT_FALSE(FillLaunch::mayRun(true, "xcb", true));
    EXPECT_FALSE(FillLaunch::mayRun(false, "wayland", true));
    EXPECT_FALSE(FillLaunch::mayRun(false, "offscreen", true));
    EXPECT_FALSE(FillLaunch::mayRun(false, "xcb", false));
}
