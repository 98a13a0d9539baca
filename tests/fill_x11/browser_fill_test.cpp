// Filling in real browsers on the throw-away desktop: the addresses and sign-in boxes of their
// pages, the card the hot key shows over a page, and a whole sign-in filled as the application
// fills it.
#include "FillX11Fixture.h"
#include "support/Folders.h"

#include "fill/card/FillPill.h"
#include "fill/desktop/FillBrowsers.h"
#include "fill/engine/FillHelper.h"
#include "fill/reach/FillReach.h"
#include "fill/reach/QuickFind.h"
#include "platform/SharedSettings.h"
#include "platform/locking/IdleClock.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QScopeGuard>
#include <QScreen>

using namespace fillx11;

TEST_F(FillX11, FirefoxPagesGiveTheirAddressesAndSignInBoxes)
{
    NEED_BROWSER(Browser::Kind::firefox);
    PageServer framed("<html><body><form><input id=code name=code aria-label='Code'></form></body></html>");
    PageServer page(QByteArray("<html><head><title>Sign in</title></head><body><form>"
                               "<input id=user name=username aria-label='Email' autofocus>"
                               "<input id=pass type=password name=password aria-label='Password'>"
                               "<button>Sign in</button></form><iframe width=300 height=80 src='http://localhost:")
        + QByteArray::number(framed.port()) + "/frame'></iframe></body></html>");
    ASSERT_TRUE(browse(Browser::Kind::firefox, QUrl(QStringLiteral("http://localhost:%1/").arg(page.port()))));

    PageFields::Services services;
    services.access = access;
    services.windows = windows;
    services.input = input;
    PageFields fields(services);
    const QUrl front(QStringLiteral("http://localhost:%1/").arg(page.port()));
    std::optional<QUrl> address;
    std::optional<PageFields::Focused> focused;
    QElapsedTimer clock;
    clock.start();
    // The page's user box takes the focus once the page has loaded.
    while (clock.elapsed() < 60000 && !(address == front && focused && focused->webArea)) {
        pause(250);
        address = await(FillBrowsers::currentPage(fields, [](const QString&) { return true; }));
        focused = await(fields.focused());
    }
    ASSERT_EQ(address, std::optional<QUrl>(front)) << "firefox-esr did not show the page over the accessibility bus";
    ASSERT_TRUE(focused && focused->webArea);
    EXPECT_EQ(focused->page, std::optional<QUrl>(front));
    // The walk stops at 40 ms; the first ones fill the bus's cache of the page.
    PageFields::Found found;
    for (int i = 0; i < 20 && !(found.user && found.password); ++i) {
        found = await(fields.find(focused->pid, focused->webArea));
        if (!(found.user && found.password))
            pause(100);
    }
    ASSERT_TRUE(found.user && found.password);
    EXPECT_EQ(await(access->info(*found.user)).attributes.value(QStringLiteral("id")), QStringLiteral("user"));
    EXPECT_EQ(await(access->info(*found.password)).role, AxRole::passwordText);

    // Into the frame of the other port: its own address.
    const QUrl frame(QStringLiteral("http://localhost:%1/frame").arg(framed.port()));
    ASSERT_TRUE(await(input->key(QStringLiteral("Tab"))));
    ASSERT_TRUE(await(input->key(QStringLiteral("Tab"))));
    ASSERT_TRUE(await(input->key(QStringLiteral("Tab"))));
    clock.restart();
    while (clock.elapsed() < 10000 && address != frame) {
        pause(100);
        address = await(FillBrowsers::currentPage(fields, [](const QString&) { return true; }));
    }
    EXPECT_EQ(address, std::optional<QUrl>(frame));
}

// On a real desktop: Ctrl+Alt+V over a sign-in page in firefox-esr shows the fill card with the
// page's login beside the user box, and quick find opens over the page. Pictures of both go to the
// build folder.
TEST_F(FillX11, HotKeyShowsTheCardOverFirefox)
{
    NEED_BROWSER(Browser::Kind::firefox);
    PageServer page("<html><head><title>Sign in</title></head><body><h1>Sign in to Localhost</h1>"
                    "<form action='/signed'><input id=user name=username aria-label='Email' autofocus>"
                    "<input id=pass type=password name=password aria-label='Password'>"
                    "<button>Sign in</button></form></body></html>");
    // A name with a dot, so that it is a site a login can be saved for; still the machine itself.
    const QUrl address(QStringLiteral("http://signin.localhost:%1/").arg(page.port()));
    ASSERT_TRUE(browse(Browser::Kind::firefox, address));

    VaultEntry login;
    login.id = QUuid::createUuid();
    login.space = QStringLiteral("vault");
    login.record = VaultRecord(VaultRecord::Kind::login, QStringLiteral("Localhost"),
        QList<VaultRecord::Field> {{QStringLiteral("Username"), QStringLiteral("ann@example.org")},
            {QStringLiteral("Password"), QStringLiteral("s3cret!"), true}, {QStringLiteral("Website"), address.toString()}});
    // The engine and its reach live on after the test, as the application's do for the whole
    // process: the card may still be placing itself when the test ends.
    auto* settings = new MemorySettingsStore;
    auto notices = std::make_shared<QStringList>();
    FillHelper& engine = keptEngine({login}, notices, settings);
    FillReach::Services around;
    around.tray = false;
    around.floater.settings = settings;
    FillReach& reach = *new FillReach(engine, around);
    const auto stop = qScopeGuard([&] { engine.stop(); });
    ASSERT_TRUE(reach.installHotKey(FillReach::fillKey));

    // The page is up once its user box has the focus.
    QElapsedTimer clock;
    clock.start();
    std::optional<PageFields::Focused> focused;
    while (clock.elapsed() < 60000 && !(focused && focused->page == address && focused->field)) {
        pause(250);
        focused = await(engine.fields().focused());
    }
    ASSERT_TRUE(focused && focused->page == address) << "firefox-esr did not show the page";

    // The first walks of the page fill the bus's cache of it (each walk stops at 40 ms).
    PageFields::Found boxes;
    for (int i = 0; i < 40 && !(boxes.user && boxes.password); ++i) {
        boxes = await(engine.fields().find(focused->pid, focused->webArea));
        if (!(boxes.user && boxes.password))
            pause(100);
    }
    ASSERT_TRUE(boxes.user && boxes.password);
    // A press while the page still settles may find nothing to show: pressed again then.
    clock.restart();
    while (clock.elapsed() < 30000 && !engine.pill().isPresented()) {
        ASSERT_TRUE(await(input->key(QStringLiteral("v"), KeyModifier::control | KeyModifier::alt)));
        for (int i = 0; i < 30 && !engine.pill().isPresented(); ++i)
            pause(100);
    }
    // The offer found the login; the card shows beside the box where the page gives the box's
    // place on screen.
    ASSERT_TRUE(engine.pill().isPresented()) << notices->join(u'\n').toStdString();
    ASSERT_EQ(engine.pill().logins().size(), 1);
    pause(600);
    const QString folder = test::picturesRoot() + QStringLiteral("/pictures");
    QDir().mkpath(folder);
    QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QStringLiteral("/fill-card-over-firefox.png"));

    // Quick find over the page: a password box on a web page is no target, so Return copies.
    QuickFind::Services q;
    q.unlocked = [] { return true; };
    q.entries = [login] { return QList<VaultEntry> {login}; };
    QuickFind find(q);
    await(find.toggle());
    find.demoSearch(QStringLiteral("local"));
    pause(600);
    QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QStringLiteral("/quick-find-over-firefox.png"));
    EXPECT_EQ(find.results().size(), 1);
    find.hidePanel();
}

namespace {

// The sign-in page of the local site: its form sends what was typed to /signed.
const QByteArray signInPage = "<html><head><title>Sign in</title></head><body><h1>Sign in</h1>"
                              "<form action='/signed'><label>Username <input id=user name=username autofocus></label>"
                              "<label>Password <input id=pass type=password name=password></label>"
                              "<button>Sign in</button></form></body></html>";

} // namespace

// A person's fill in a real browser, the engine running as the application runs it: nothing is
// offered on a page without a web address even for a login named after the browser, the login of
// the local page is offered on its user box (and no other site's), and Fill types both boxes
// exactly and sends the form. The time from the focus to the offer goes to the log.
void FillX11::signInWith(Browser::Kind kind)
{
    const QString name = Browser::name(kind);
    // A character no key carries goes through a borrowed key code, which a busy browser must still
    // find lent when it takes the key in.
    const QString password = QStringLiteral("Zoé-S3cret!42#");
    PageServer server(signInPage, {{"/signed", "<html><body><p>Signed in</p></body></html>"}});
    const QUrl address(QStringLiteral("http://localhost:%1/").arg(server.port()));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath(QStringLiteral("sign-in.html")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(signInPage);
    file.close();
    const QUrl local = QUrl::fromLocalFile(file.fileName());

    const auto make = [](const QString& title, const QString& user, const QString& secret, const QString& website) {
        VaultEntry entry;
        entry.id = QUuid::createUuid();
        entry.space = QStringLiteral("vault");
        entry.record = VaultRecord(VaultRecord::Kind::login, title,
            QList<VaultRecord::Field> {{QStringLiteral("Username"), user}, {QStringLiteral("Password"), secret, true},
                {QStringLiteral("Website"), website}});
        return entry;
    };
    const VaultEntry mine = make(QStringLiteral("Local"), QStringLiteral("ann@example.org"), password, address.toString());
    // Logins that a name match would pick in either browser, and one of another port here.
    const QList<VaultEntry> logins {mine,
        make(QStringLiteral("Firefox sync"), QStringLiteral("bob.sync"), QStringLiteral("Sync-Secret-42"),
            QStringLiteral("https://accounts.firefox.com")),
        make(QStringLiteral("Chromium sync"), QStringLiteral("cy.sync"), QStringLiteral("Sync-Secret-43"),
            QStringLiteral("https://accounts.chromium.org")),
        make(QStringLiteral("Other port"), QStringLiteral("dan"), QStringLiteral("Port-Secret"),
            QStringLiteral("http://localhost:%1/").arg(server.port() + 1))};

    // The engine lives on after the test, as the application's one engine lives for the whole
    // process: the card may still be placing itself when the test ends.
    auto notices = std::make_shared<QStringList>();
    FillHelper& engine = keptEngine(logins, notices);
    PageFields& fields = engine.fields();
    engine.start();
    const auto stop = qScopeGuard([&] { engine.stop(); });

    // A page whose web address cannot be read: nothing, on the user box or the password box.
    ASSERT_TRUE(browse(kind, local)) << name.toStdString() << " did not start";
    const auto onFile = focusedOnPage(fields, [&](const PageFields::Focused& f) { return f.page == local && !f.isPassword; });
    ASSERT_TRUE(onFile) << name.toStdString() << " did not show the local file's user box over the accessibility bus";
    // Into its password box. The first walks of a page fill the bus's cache of it, and a browser
    // just started may still be laying the page out: a box not yet on screen is not picked.
    PageFields::Found boxes;
    for (QElapsedTimer waited; !waited.isValid() || (waited.elapsed() < 30000 && !(boxes.user && boxes.password));
         pause(100)) {
        if (!waited.isValid())
            waited.start();
        boxes = await(fields.find(onFile->pid, onFile->webArea));
    }
    ASSERT_TRUE(boxes.password);
    ASSERT_TRUE(boxes.user);
    ASSERT_TRUE(await(fields.focusReliably(*boxes.password, onFile->pid, true)));
    const int ticks = engine.ticks();
    while (engine.ticks() < ticks + 10)
        pause(50);
    EXPECT_FALSE(engine.pill().isPresented()) << engine.pill().heading().toStdString();

    // A hundred characters into its user box, as a fill types them: exactly, at about 8 ms each.
    ASSERT_TRUE(await(fields.focusReliably(*boxes.user, onFile->pid, true)));
    const QString hundred = QStringLiteral("Correct-Horse_Battery.Staple+").repeated(4).left(100);
    QElapsedTimer typing;
    typing.start();
    ASSERT_TRUE(await(engine.typeSafely(hundred, *boxes.user, RunningApp {onFile->pid, onFile->app})))
        << notices->join(u'\n').toStdString();
    std::printf("%s: 100 characters typed in %lld ms\n", qPrintable(name), typing.elapsed());
    // The page may still be taking the last keys in.
    QString inBox;
    for (QElapsedTimer waited; !waited.isValid() || (waited.elapsed() < 5000 && inBox != hundred); pause(50)) {
        if (!waited.isValid())
            waited.start();
        inBox = await(access->text(*boxes.user));
    }
    EXPECT_EQ(inBox.toStdString(), hundred.toStdString());

    // The local site: its login on the user box, and no other.
    ASSERT_TRUE(browse(kind, address));
    const auto user = focusedOnPage(fields, [&](const PageFields::Focused& f) { return f.page == address && !f.isPassword; });
    ASSERT_TRUE(user) << name.toStdString() << " did not show the page's user box with its address";
    QElapsedTimer sinceFocus;
    sinceFocus.start();
    while (sinceFocus.elapsed() < 20000 && !engine.pill().isPresented())
        pause(10);
    const qint64 offeredAfter = sinceFocus.elapsed();
    ASSERT_TRUE(engine.pill().isPresented()) << notices->join(u'\n').toStdString();
    std::printf("%s: focus to offer %lld ms\n", qPrintable(name), offeredAfter);
    ASSERT_EQ(engine.pill().logins().size(), 1);
    EXPECT_EQ(engine.pill().logins().first().id, mine.id);
    EXPECT_EQ(engine.pill().state(), FillPill::State::offer);
    // Beside the user box, clear of the password box under it.
    const PageFields::Found onPage = await(fields.find(user->pid, user->webArea));
    ASSERT_TRUE(onPage.password);
    const auto passwordBox = await(access->extents(*onPage.password));
    ASSERT_TRUE(passwordBox);
    EXPECT_FALSE(engine.pill().frameGeometry().intersects(*passwordBox))
        << "the card covers the password box";
    // Openbox blends no windows: the page shows through the card's rounded corners, not black.
    pause(400);
    const QRect card = engine.pill().frameGeometry();
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, card.x(), card.y(), card.width(), card.height()).toImage();
    const QString pictures = test::picturesRoot() + QStringLiteral("/pictures");
    QDir().mkpath(pictures);
    shot.save(pictures + QStringLiteral("/fill-card-in-") + name + QStringLiteral(".png"));
    EXPECT_NE(shot.pixelColor(1, 1), QColor(Qt::black));
    EXPECT_NE(shot.pixelColor(shot.width() - 2, shot.height() - 2), QColor(Qt::black));

    // Fill, as the card's button does: both boxes typed, then the form sent.
    QElapsedTimer filling;
    filling.start();
    engine.pill().fill(0);
    while (filling.elapsed() < 30000 && !server.query("/signed"))
        pause(20);
    const auto sent = server.query("/signed");
    ASSERT_TRUE(sent) << notices->join(u'\n').toStdString();
    std::printf("%s: filled and sent in %lld ms\n", qPrintable(name), filling.elapsed());
    EXPECT_EQ(sent->queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded), QStringLiteral("ann@example.org"));
    EXPECT_EQ(sent->queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded), password);
    EXPECT_TRUE(notices->isEmpty()) << notices->join(u'\n').toStdString();
    // The sign-in ends before the test does, so none of its steps is left waiting.
    while (filling.elapsed() < 60000 && engine.signingIn())
        pause(20);
}

TEST_F(FillX11, FillsALoginIntoAFirefoxPage)
{
    NEED_BROWSER(Browser::Kind::firefox);
    signInWith(Browser::Kind::firefox);
}

TEST_F(FillX11, FillsALoginIntoAChromiumPage)
{
    NEED_BROWSER(Browser::Kind::chromium);
    signInWith(Browser::Kind::chromium);
}

// A login saved for this machine's address and one for its name, side by side on one port: each
// is offered on its own page only, by the focus and by the hot key.
void FillX11::offersEachMachineItsOwn(Browser::Kind kind)
{
    const QString name = Browser::name(kind);
    PageServer server(signInPage);
    const auto make = [](const QString& user, const QString& website) {
        VaultEntry entry;
        entry.id = QUuid::createUuid();
        entry.space = QStringLiteral("vault");
        entry.record = VaultRecord(VaultRecord::Kind::login, user,
            QList<VaultRecord::Field> {{QStringLiteral("Username"), user}, {QStringLiteral("Password"), QStringLiteral("pw"), true},
                {QStringLiteral("Website"), website}});
        return entry;
    };
    const QString port = QString::number(server.port());
    const VaultEntry byAddress = make(QStringLiteral("Local sign-in"), QStringLiteral("http://127.0.0.1:") + port);
    const VaultEntry byName = make(QStringLiteral("localhost sign-in"), QStringLiteral("http://localhost:") + port);
    auto notices = std::make_shared<QStringList>();
    FillHelper& engine = keptEngine({byAddress, byName}, notices);
    PageFields& fields = engine.fields();
    struct Case {
        QString host;
        QUuid offered;
    };
    const Case cases[] = {{QStringLiteral("127.0.0.1"), byAddress.id}, {QStringLiteral("localhost"), byName.id}};
    int moment = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        const QUrl page(QStringLiteral("http://%1:%2/?moment=%3").arg(c.host, port).arg(++moment));
        engine.start();
        auto stop = qScopeGuard([&] { engine.stop(); });
        ASSERT_TRUE(browse(kind, page)) << name.toStdString() << " did not start";
        const auto user = focusedOnPage(fields, [&](const PageFields::Focused& f) { return f.page == page && !f.isPassword; });
        ASSERT_TRUE(user) << name.toStdString() << " did not show the page";
        // By the focus: the watch offers.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 20000 && !engine.pill().isPresented())
            pause(20);
        ASSERT_TRUE(engine.pill().isPresented()) << notices->join(u'\n').toStdString();
        ASSERT_EQ(engine.pill().logins().size(), 1);
        EXPECT_EQ(engine.pill().logins().first().id, c.offered);
        // By the hot key, with the card gone.
        engine.stop();
        stop.dismiss();
        engine.pill().orderOut();
        notices->clear();
        await(engine.hotKeyPressed());
        clock.restart();
        while (clock.elapsed() < 20000 && !engine.pill().isPresented())
            pause(20);
        ASSERT_TRUE(engine.pill().isPresented()) << notices->join(u'\n').toStdString();
        ASSERT_EQ(engine.pill().logins().size(), 1);
        EXPECT_EQ(engine.pill().logins().first().id, c.offered);
        EXPECT_TRUE(notices->isEmpty()) << notices->join(u'\n').toStdString();
        engine.pill().orderOut();
    }
}

TEST_F(FillX11, FirefoxOffersEachMachineItsOwnLogin)
{
    NEED_BROWSER(Browser::Kind::firefox);
    offersEachMachineItsOwn(Browser::Kind::firefox);
}

TEST_F(FillX11, ChromiumOffersEachMachineItsOwnLogin)
{
    NEED_BROWSER(Browser::Kind::chromium);
    offersEachMachineItsOwn(Browser::Kind::chromium);
}
