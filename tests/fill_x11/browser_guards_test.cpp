// What a fill in a real browser never does: type a key of the login outside its own box when the
// person clicks elsewhere meanwhile, or fill a login inside another site's frame without a press.
#include "FillX11Fixture.h"

#include "fill/card/FillPill.h"
#include "text/VaultL.h"
#include "app/views/WrapLabel.h"
#include "fill/engine/FillHelper.h"
#include "fill/reach/FillReach.h"
#include "platform/SharedSettings.h"
#include "platform/locking/IdleClock.h"

#include <QDir>
#include <QGuiApplication>
#include <QScopeGuard>

using namespace fillx11;

namespace {

// Forwards to the real keyboard and, at one chosen moment of a fill, clicks into another box or
// presses keys as a person would: right before a given key (after the guard let it through, the
// worst moment), or as the password's typing starts (between the user name and the password). The
// person's click comes over a connection of its own, as a mouse's does, and their keys from the
// desktop's keyboard, not the typist's.
class ClickingInput : public InputSender {
public:
    explicit ClickingInput(std::shared_ptr<X11InputSender> real)
        : m_real(std::move(real))
    {
    }
    X11InputSender person;
    PersonKeyboard hands;
    QList<quint32> keysToPress; // pressed together instead of a click when set
    int clickBeforeKey = -1; // counted from 0 over every character of the fill
    bool clickAtSecondHold = false;
    QPoint at;
    int keys = 0;
    int holds = 0;
    bool clicked = false;

    QCoro::Task<void> prepare(QString text) override { return m_real->prepare(std::move(text)); }
    QCoro::Task<void> ready(QString characters) override { return m_real->ready(std::move(characters)); }
    QCoro::Task<bool> holdPointer() override
    {
        if (clickAtSecondHold && ++holds == 2)
            co_await clickNow();
        const bool held = co_await m_real->holdPointer();
        co_return held;
    }
    std::optional<QPoint> pressedWhileHeld() const override { return m_real->pressedWhileHeld(); }
    QCoro::Task<void> letGoOfPointer() override { return m_real->letGoOfPointer(); }
    bool pressedSinceLetGo() const override { return m_real->pressedSinceLetGo(); }
    bool keyedSinceLetGo() const override { return m_real->keyedSinceLetGo(); }
    void watchFromNow() override { m_real->watchFromNow(); }
    QCoro::Task<bool> character(char32_t codePoint, KeyModifiers modifiers = {}) override
    {
        if (keys++ == clickBeforeKey)
            co_await clickNow();
        const bool sent = co_await m_real->character(codePoint, modifiers);
        co_return sent;
    }
    QCoro::Task<bool> key(QString name, KeyModifiers modifiers = {}) override { return m_real->key(std::move(name), modifiers); }
    QCoro::Task<bool> click(QPoint point) override { return m_real->click(point); }
    QCoro::Task<std::optional<QPoint>> pointer() override { return m_real->pointer(); }
    QCoro::Task<bool> movePointer(QPoint point) override { return m_real->movePointer(point); }
    QCoro::Task<HeldInput> held() override { return m_real->held(); }
    QCoro::Task<void> release(KeyModifiers modifiers) override { return m_real->release(modifiers); }

private:
    QCoro::Task<void> clickNow()
    {
        clicked = true;
        if (!keysToPress.isEmpty()) {
            EXPECT_TRUE(hands.press(keysToPress));
            co_return;
        }
        const bool done = co_await person.click(at);
        Q_UNUSED(done);
    }
    std::shared_ptr<X11InputSender> m_real;
};

// The login of the guarded pages: a password with characters no key carries.
const QString strayUser = QStringLiteral("ann@example.org");
const QString strayPassword = QStringLiteral("Zoé-ßtraße€42!Ünïcødé-€uro-Grüße-ß9é€b9é");

// A sign-in page with a notes box; its title says whether the password box holds only the start
// of the password (the box's own text is never read).
QByteArray guardedPage()
{
    return "<html><head><meta charset=utf-8><title>pw-ok</title></head><body><form action='/signed'>"
           "<input id=user name=username aria-label=Username autocomplete=off autofocus>"
           "<input id=pass type=password name=password aria-label=Password autocomplete=off><br>"
           "<textarea id=notes aria-label=Notes autocomplete=off rows=4 cols=40></textarea>"
           "<button>Sign in</button></form><script>const expected = '"
        + strayPassword.toUtf8()
        + "'; const pass = document.getElementById('pass');"
          "pass.addEventListener('input', () => { document.title = expected.startsWith(pass.value) ? 'pw-ok' : 'pw-bad'; });"
          "</script></body></html>";
}

} // namespace

// Clicks into the notes box (or presses a key: Tab, a letter, Escape, Enter, Shift+Tab, Alt+Tab
// to the window manager) at twenty moments of a sign-in: not one character of the login lands
// anywhere but in its own box, in the boxes as in the form sent, and a click still reaches the
// notes box once typing stopped.
void FillX11::typesNowhereElse(Browser::Kind kind, bool keys)
{
    using K = PersonKeyboard;
    const QList<QList<quint32>> presses {{K::tab}, {'a'}, {K::escape}, {K::enter}, {K::shift, K::tab}, {K::alt, K::tab}};
    const QString name = Browser::name(kind);
    PageServer server(guardedPage(), {{"/signed", "<html><body>Signed in</body></html>"}});
    const QUrl address(QStringLiteral("http://localhost:%1/").arg(server.port()));
    VaultEntry login;
    login.id = QUuid::createUuid();
    login.space = QStringLiteral("vault");
    login.record = VaultRecord(VaultRecord::Kind::login, QStringLiteral("Local"),
        QList<VaultRecord::Field> {{QStringLiteral("Username"), strayUser}, {QStringLiteral("Password"), strayPassword, true},
            {QStringLiteral("Website"), address.toString()}});
    auto clicking = std::make_shared<ClickingInput>(input);
    auto notices = std::make_shared<QStringList>();
    auto* settings = new MemorySettingsStore;
    settings->setValue(FillHelper::signsInKey, false);
    FillHelper& engine = keptEngine({login}, notices, settings, clicking);
    PageFields& fields = engine.fields();

    const int total = int(strayUser.size() + Keys::graphemes(strayPassword).size());
    QList<int> points {0, 1, -1, int(strayUser.size()) - 1, int(strayUser.size()) + 1, total - 1};
    std::srand(unsigned(QDateTime::currentMSecsSinceEpoch()));
    while (points.size() < 20)
        points.append(1 + std::rand() % (total - 1));
    int stopped = 0;
    int moment = 0;
    for (const int point : points) {
        SCOPED_TRACE(point);
        // A page of its own for each moment, so that the last one's boxes are never read again:
        // the address typed into the address bar can miss it and land in the page.
        QUrl page = address;
        page.setQuery(QStringLiteral("moment=%1").arg(++moment));
        std::optional<PageFields::Focused> user;
        for (int attempt = 0; attempt < 3 && !user; ++attempt) {
            ASSERT_TRUE(browse(kind, page)) << name.toStdString() << " did not start";
            user = focusedOnPage(fields, [&](const PageFields::Focused& f) { return f.page == page && !f.isPassword; }, 20000);
        }
        ASSERT_TRUE(user) << name.toStdString() << " did not show the page";
        PageFields::Found boxes;
        std::optional<AxElement> notes;
        for (int i = 0; i < 40 && !(boxes.user && boxes.password && notes); ++i) {
            boxes = await(fields.find(user->pid, user->webArea));
            QList<AxElement> queue {*user->webArea};
            notes.reset();
            for (int seen = 0; !queue.isEmpty() && seen < 400 && !notes; ++seen) {
                const AxElement next = queue.takeFirst();
                if (await(access->info(next)).name == QStringLiteral("Notes") && await(access->info(next)).role != AxRole::label)
                    notes = next;
                queue += await(access->children(next));
            }
            if (!(boxes.user && boxes.password && notes))
                pause(100);
        }
        ASSERT_TRUE(boxes.user && boxes.password && notes);
        const auto notesBox = await(access->extents(*notes));
        ASSERT_TRUE(notesBox);
        clicking->at = notesBox->center();
        clicking->keys = 0;
        clicking->holds = 0;
        clicking->clicked = false;
        clicking->clickBeforeKey = point;
        clicking->clickAtSecondHold = point == -1;
        clicking->keysToPress = keys ? presses.at(moment % presses.size()) : QList<quint32> {};
        server.requests.clear();
        notices->clear();
        const auto answer = await(engine.signIn(login, RunningApp {user->pid, user->app}, QStringLiteral("localhost")));
        Q_UNUSED(answer);
        if (clicking->clicked)
            ++stopped;
        // The page takes the last keys in, then every box is read back.
        pause(400);
        const QString notesText = await(access->text(*notes));
        const QString userText = await(access->text(*boxes.user));
        const QString title = await(access->info(*user->webArea)).name;
        EXPECT_EQ(notesText, QString()) << notices->join(u'\n').toStdString();
        EXPECT_TRUE(strayUser.startsWith(userText)) << userText.toStdString();
        // An Enter the page took in sent the form: what it sent is read instead.
        if (const std::optional<QUrlQuery> sent = server.query("/signed")) {
            const QString sentUser = sent->queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded);
            const QString sentPassword = sent->queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
            EXPECT_TRUE(strayUser.startsWith(sentUser)) << sentUser.toStdString();
            EXPECT_TRUE(strayPassword.startsWith(sentPassword)) << "a user name key in the password box";
        } else {
            EXPECT_EQ(title, QStringLiteral("pw-ok"));
        }
        if (clicking->clicked && keys)
            EXPECT_TRUE(notices->contains(QStringLiteral("You pressed a key, so Rariv stopped typing.")))
                << notices->join(u'\n').toStdString();
        // The click was given after the typing stopped: the notes box has the focus.
        if (clicking->clicked && !keys && point != -1) {
            const auto now = focusedOnPage(fields,
                [&](const PageFields::Focused& f) { return await(access->info(f.element)).name == QStringLiteral("Notes"); },
                3000);
            EXPECT_TRUE(now) << "the held-back click did not reach the notes box";
        }
    }
    EXPECT_GE(stopped, 20);
    clicking->clickBeforeKey = -1;
    clicking->clickAtSecondHold = false;
}

TEST_F(FillX11, FirefoxGetsNoKeyOfALoginOutsideItsBox)
{
    NEED_BROWSER(Browser::Kind::firefox);
    typesNowhereElse(Browser::Kind::firefox);
}

TEST_F(FillX11, ChromiumGetsNoKeyOfALoginOutsideItsBox)
{
    NEED_BROWSER(Browser::Kind::chromium);
    typesNowhereElse(Browser::Kind::chromium);
}

TEST_F(FillX11, FirefoxGetsNoKeyOfALoginOutsideItsBoxWhileThePersonTypes)
{
    NEED_BROWSER(Browser::Kind::firefox);
    typesNowhereElse(Browser::Kind::firefox, true);
}

TEST_F(FillX11, ChromiumGetsNoKeyOfALoginOutsideItsBoxWhileThePersonTypes)
{
    NEED_BROWSER(Browser::Kind::chromium);
    typesNowhereElse(Browser::Kind::chromium, true);
}

// A login page inside a frame of a page of another site, or of another port of the same host:
// the card names both, whole in either language, and the offer types nothing until its button is
// pressed.
void FillX11::framedBy(Browser::Kind kind)
{
    const QString name = Browser::name(kind);
    PageServer inner(guardedPage());
    const QUrl innerAddress(QStringLiteral("http://localhost:%1/").arg(inner.port()));
    PageServer outer("<html><head><title>Outer</title></head><body><iframe src='" + innerAddress.toString().toUtf8()
        + "' width=600 height=300></iframe></body></html>");
    VaultEntry login;
    login.id = QUuid::createUuid();
    login.space = QStringLiteral("vault");
    login.record = VaultRecord(VaultRecord::Kind::login, QStringLiteral("Local"),
        QList<VaultRecord::Field> {{QStringLiteral("Username"), strayUser}, {QStringLiteral("Password"), strayPassword, true},
            {QStringLiteral("Website"), innerAddress.toString()}});
    auto notices = std::make_shared<QStringList>();
    FillHelper& engine = keptEngine({login}, notices);
    PageFields& fields = engine.fields();
    const QString pictures = qEnvironmentVariable("RARIV_BUILD", QDir::tempPath()) + QStringLiteral("/pictures");
    QDir().mkpath(pictures);

    struct Case {
        QString outerHost;
        QString en, ar; // the card's sentence
    };
    const QString innerPort = QString::number(inner.port());
    const QString outerPort = QString::number(outer.port());
    const Case cases[] = {
        {QStringLiteral("127.0.0.1"), QStringLiteral("Filling localhost inside a page of 127.0.0.1"),
            QStringLiteral("ملء \u2068localhost\u2069 داخل صفحة من \u2068127.0.0.1\u2069")},
        // Another port of the same host is another program's page.
        {QStringLiteral("localhost"),
            QStringLiteral("Filling localhost:") + innerPort + QStringLiteral(" inside a page of localhost:") + outerPort,
            QStringLiteral("ملء \u2068localhost:") + innerPort + QStringLiteral("\u2069 داخل صفحة من \u2068localhost:")
                + outerPort + QStringLiteral("\u2069")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outerHost.toStdString());
        const QUrl outerAddress(QStringLiteral("http://%1:%2/frame2.html").arg(c.outerHost).arg(outer.port()));
        ASSERT_TRUE(browse(kind, outerAddress)) << name.toStdString() << " did not start";
        // Into the frame's user box: Tab from the page goes to its first box.
        std::optional<PageFields::Focused> user;
        for (int i = 0; i < 20 && !user; ++i) {
            pause(500);
            user = focusedOnPage(
                fields, [&](const PageFields::Focused& f) { return f.page == innerAddress && !f.isPassword; }, 500);
            if (!user)
                await(input->key(QStringLiteral("Tab")));
        }
        ASSERT_TRUE(user) << name.toStdString() << " did not focus the framed user box";
        ASSERT_TRUE(user->topPage);
        EXPECT_EQ(*user->topPage, outerAddress);

        for (const bool arabic : {false, true}) {
            VaultL::setArabicForTesting(arabic);
            QGuiApplication::setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
            const auto back = qScopeGuard([] {
                VaultL::setArabicForTesting(std::nullopt);
                QGuiApplication::setLayoutDirection(Qt::LeftToRight);
            });
            // The hot key's way: an offer, forced.
            engine.start();
            const auto stop = qScopeGuard([&] { engine.stop(); });
            await(engine.hotKeyPressed());
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 20000 && !engine.pill().isPresented())
                pause(20);
            ASSERT_TRUE(engine.pill().isPresented()) << notices->join(u'\n').toStdString();
            ASSERT_TRUE(engine.pill().framedBy());
            EXPECT_EQ(engine.pill().detail(), arabic ? c.ar : c.en);
            pause(300);
            // The sentence stands whole on the card as placed on the desktop: its last line, with
            // the outer page, is in view.
            WrapLabel* shown = nullptr;
            for (WrapLabel* label : engine.pill().findChildren<WrapLabel*>())
                if (label->text() == engine.pill().detail() && label->isVisible())
                    shown = label;
            ASSERT_TRUE(shown);
            EXPECT_GE(shown->height(), shown->heightForWidth(shown->width()));
            EXPECT_TRUE(engine.pill().rect().contains(QRect(shown->mapTo(&engine.pill(), QPoint(0, 0)), shown->size())));
            engine.pill().grab().save(pictures + QStringLiteral("/fill-card-framed-%1-%2-%3.png")
                                                     .arg(name, c.outerHost == u"localhost" ? "port" : "host",
                                                         arabic ? "ar" : "en"));
            pause(1200);
            EXPECT_EQ(await(access->text(*user->field)), QString()) << "filled without a press";
            engine.pill().orderOut();
        }
    }
}

TEST_F(FillX11, FirefoxNamesTheSiteThatFramesALogin)
{
    NEED_BROWSER(Browser::Kind::firefox);
    framedBy(Browser::Kind::firefox);
}

TEST_F(FillX11, ChromiumNamesTheSiteThatFramesALogin)
{
    NEED_BROWSER(Browser::Kind::chromium);
    framedBy(Browser::Kind::chromium);
}
