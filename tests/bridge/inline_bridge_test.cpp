// The inline family through the real bridge: a maker's app from the in-memory caller table asks
// over the socket, a session on the real test store answers, and the person is played by a
// scripted presence check, the real alerts and panels answered by pressing their buttons.
#include "SessionFixture.h"

#include "app/session/VaultSession.h"
#include "app/unlock/PresenceCheck.h"
#include "bridge/commands/inline/InlineBridge.h"
#include "bridge/commands/inline/SecretPanel.h"
#include "bridge/log/VaultActivity.h"
#include "text/VaultL.h"
#include "core/account/VaultSpace.h"
#include "design/windows/OffScreen.h"
#include "design/messages/QNAlert.h"
#include "design/controls/QNButton.h"
#include "platform/Appearance.h"
#include "platform/Notices.h"
#include "platform/locking/IdleClock.h"
#include "support/Accounts.h"

#include <QDir>
#include <QLineEdit>

namespace {

using namespace bridgetest;
using test::waitFor;

// The record that the tests ask about. The trailing true marks Password and PIN as secret fields.
// Password stands before PIN, and requests that name no secret are expected to get Password.
VaultRecord bankLogin()
{
    return VaultRecord(VaultRecord::Kind::login, QStringLiteral("Bank"),
        QList<VaultRecord::Field> {{QStringLiteral("Website"), QStringLiteral("https://www.bank.example.com/login")},
            {QStringLiteral("Username"), QStringLiteral("ada")},
            {QStringLiteral("Password"), QStringLiteral("old-secret"), true},
            {QStringLiteral("PIN"), QStringLiteral("4321"), true}},
        QStringLiteral("branch on the corner"));
}

// Puts known records into a real session and installs hooks whose outcomes a test can steer. The
// hooks capture this and read session, presence, trusted and signInAnswer at each call, so a test
// may change these members between two requests.
class InlineBridgeTest : public SessionBridgeTest {
protected:
    void SetUp() override
    {
        // The base fixture has to run first, because the next line already uses session.
        SessionBridgeTest::SetUp();
        const VaultSpace space = test::runTask(session->space());
        // Keeps the entry as it came back from the save, since tests need its id and version. A
        // later save through the bridge doesn't update this copy.
        bank = test::runTask(space.save(bankLogin()));
        // This note goes to the trash, which gives the tests a title that lookups must not find
        // although its entry still counts in the snapshot.
        VaultEntry binned = test::runTask(space.save(VaultRecord(VaultRecord::Kind::note, QStringLiteral("Old note"))));
        test::runTask(space.trash(binned));
        // The records were written through the space, so the session is refreshed before a test
        // reads its snapshot.
        test::runTask(session->refresh());
        caller.known = KnownCaller::ostrim;
        answers = {BridgeGate::Choice::once};

        presence = std::make_shared<ScriptedPresenceCheck>(std::deque<bool> {true});
        InlineHooks inlineHooks;
        inlineHooks.session = [this] { return session.get(); };
        inlineHooks.clock = clock;
        inlineHooks.presence = [this](QString reason) { return presence->confirm(std::move(reason)); };
        // The real confirmation is used here, so a test has to press a button on the alert it
        // opens.
        inlineHooks.confirmEdit = [](QList<VaultInline::Line> lines, QString title, QString app) {
            return InlineBridge::confirmEdit(std::move(lines), std::move(title), std::move(app), nullptr);
        };
        inlineHooks.accessibilityTrusted = [this] { return trusted; };
        // Stands in for the browser: it notes title, page and browser, with "-" when no browser
        // was named. It returns signInAnswer, where no value means the sign-in worked and a text
        // becomes the error in the reply.
        inlineHooks.openAndSignIn = [this](VaultEntry login, QUrl page,
                                        std::optional<QString> browser) -> QCoro::Task<std::optional<QString>> {
            signIns.append({login.record.title, page.toString(), browser.value_or(QStringLiteral("-"))});
            co_return signInAnswer;
        };
        InlineBridge::install(inlineHooks);
        notices = InlineBridge::startNotices(*session);
        // alert() finds its dialog through OffScreen::lastSheet(), so windows are kept off screen
        // from here until TearDown.
        OffScreen::setOn(true);
    }

    // Undoes SetUp before the base fixture is torn down. The installed hooks point into this
    // object and its session, so they are removed while both still exist.
    void TearDown() override
    {
        OffScreen::setOn(false);
        SecretPanel::closeAll();
        QObject::disconnect(notices);
        InlineBridge::remove();
        SessionBridgeTest::TearDown();
    }

    // A request that may wait for the person: started now, answered while the test plays along.
    std::unique_ptr<Client> start(const QString& command, const QStringList& args = {})
    {
        return std::make_unique<Client>(socket, QList<QByteArray> {request(command, args)});
    }
    // Waits for the reply to a request made by start(), up to the limit of 20000. A timeout fails
    // the test without stopping it, so json() is read either way.
    Json finish(Client& client)
    {
        EXPECT_TRUE(waitFor([&] { return client.done(); }, 20000));
        return client.json();
    }
    // Waits until the last sheet is an alert. The result of the wait is ignored and the cast is
    // done again, so the caller gets null if no alert came and should check it with ASSERT_TRUE.
    QNAlertDialog* alert()
    {
        waitFor([] { return qobject_cast<QNAlertDialog*>(OffScreen::lastSheet()); });
        return qobject_cast<QNAlertDialog*>(OffScreen::lastSheet());
    }
    // Gives the panel opened last, or null if none appeared in time. It looks at
    // SecretPanel::open() and not at the off-screen sheets.
    SecretPanel* panel()
    {
        waitFor([] { return !SecretPanel::open().isEmpty(); });
        return SecretPanel::open().isEmpty() ? nullptr : SecretPanel::open().last();
    }
    // Finds a live entry by its exact title, case included, and returns a copy. Trashed entries
    // are passed over, and a title that isn't there gives no value.
    std::optional<VaultEntry> current(const QString& title)
    {
        for (const VaultEntry& e : session->snapshot().entries)
            if (e.record.title == title && !e.trashed)
                return e;
        return std::nullopt;
    }
    // The newest record comes first, so first() is the one left by the latest request.
    QList<VaultActivity> activity() { return BridgeAccess::log().all(); }
    QString id(const VaultEntry& e) { return e.id.toString(QUuid::WithoutBraces); }

    VaultEntry bank;
    std::shared_ptr<ScriptedPresenceCheck> presence;
    QMetaObject::Connection notices;
    bool trusted = true;
    // No value lets the sign-in succeed; a text makes it fail with that message.
    std::optional<QString> signInAnswer;
    QList<QStringList> signIns;
};

TEST_F(InlineBridgeTest, ReadsGiveNoSecretAndFindOnlyLiveItems)
{
    const Json items = send(QStringLiteral("items"));
    const std::string list = text(items, "out");
    EXPECT_NE(list.find("\"title\":\"Bank\""), std::string::npos) << list;
    EXPECT_EQ(list.find("Old note"), std::string::npos);
    EXPECT_EQ(list.find("old-secret"), std::string::npos);

    // The title is asked for in lower case and still finds "Bank".
    const Json item = send(QStringLiteral("item"), {QStringLiteral("bank")});
    const Json view = Json::parse(text(item, "out"));
    EXPECT_EQ(view["id"], id(bank).toLower().toStdString());
    EXPECT_EQ(text(item, "out").find("old-secret"), std::string::npos);
    // The PIN as a text of its own: its digits may stand inside the item's random id.
    EXPECT_EQ(text(item, "out").find("\"4321\""), std::string::npos) << text(item, "out");
    // Stops the test here if nothing was recorded, because first() on an empty list is undefined.
    ASSERT_EQ(activity().size(), 1);
    EXPECT_EQ(activity().first().how, QStringLiteral("Always allowed"));
    EXPECT_EQ(activity().first().title, QStringLiteral("Bank"));

    EXPECT_EQ(text(send(QStringLiteral("item"), {QStringLiteral("Old note")}), "error"), "Nothing called that in your Rariv.");
    const Json changes = Json::parse(text(send(QStringLiteral("changes")), "out"));
    // The items of changes include the trashed note, while count leaves it out; hence the one less
    // on the next line.
    EXPECT_EQ(changes["items"].size(), session->snapshot().entries.size());
    EXPECT_EQ(changes["count"], int(session->snapshot().entries.size()) - 1);
    std::string unknown;
    // Called directly with empty hooks. The capital letter makes the command unknown, as names are
    // matched by case, and the reply must arrive before handle() returns because nothing waits for
    // it.
    InlineBridge::handle({}, QStringLiteral("Items"), {}, QStringLiteral("Quenor Ostrim"), false,
        [&](const Json& j) { unknown = text(j, "error"); });
    EXPECT_EQ(unknown, "Unknown command.");
    EXPECT_EQ(activity().size(), 1); // items and changes record nothing
}

TEST_F(InlineBridgeTest, EditAfterSaveChange)
{
    // The version sent is the one the app last saw, and the edit is accepted because it still
    // matches. The key "username" reaches the field "Username".
    auto client = start(QStringLiteral("edit"),
        {QStringLiteral("Bank"), QString::number(bank.version), QStringLiteral(R"({"fields":{"username":"ada.l"}})")});
    QNAlertDialog* shown = alert();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title(), QStringLiteral("Let Quenor Ostrim change “Bank”?"));
    // One changed field gives one line with the old and new value, followed by an empty line.
    EXPECT_TRUE(shown->detail().startsWith(QStringLiteral("Username: ada  →  ada.l\n\n")));
    EXPECT_FALSE(client->done()); // the request stays open while the person decides
    shown->answer(QNAlertDialog::firstButton);
    const Json reply = finish(*client);
    EXPECT_EQ(text(reply, "out"), "saved") << reply.dump();
    EXPECT_GT(reply["version"].get<qint64>(), bank.version);
    EXPECT_EQ(current(QStringLiteral("Bank"))->record.value(QStringLiteral("Username")), QStringLiteral("ada.l"));
    EXPECT_EQ(activity().first().how, QStringLiteral("You said Save"));
}

TEST_F(InlineBridgeTest, StaleEditAndDontChangeChangeNothing)
{
    // The version is 7 too high and the change isn't valid JSON, yet the answer is "changed": the
    // version is compared before the change is parsed. The reply carries the current version and
    // item, so the app can start again from them.
    const Json stale = send(QStringLiteral("edit"),
        {QStringLiteral("Bank"), QString::number(bank.version + 7), QStringLiteral("not even json")});
    EXPECT_EQ(text(stale, "error"), "changed");
    EXPECT_EQ(stale["version"], bank.version);
    EXPECT_EQ(Json::parse(text(stale, "item"))["title"], "Bank");
    // A version that isn't a number gets the usage message, not "changed".
    EXPECT_EQ(text(send(QStringLiteral("edit"), {QStringLiteral("Bank"), QStringLiteral("x"), QStringLiteral("{}")}), "error"),
        "Say the item, its version and the change.");

    auto client = start(QStringLiteral("edit"),
        {QStringLiteral("Bank"), QString::number(bank.version), QStringLiteral(R"({"title":"Bank 2"})")});
    ASSERT_TRUE(alert());
    // The second button is the refusal.
    alert()->answer(QNAlertDialog::firstButton + 1);
    EXPECT_EQ(text(finish(*client), "error"), "Not saved: you said Don't change.");
    // Had the edit been saved, the entry would now be called "Bank 2" and this lookup would find
    // nothing.
    EXPECT_TRUE(current(QStringLiteral("Bank")));
    EXPECT_TRUE(activity().isEmpty());
}

TEST_F(InlineBridgeTest, AFailedSaveIsNeverReportedAsSaved)
{
    accounts.reset(); // the account server stops
    // A lambda called on the spot, so that reply can be const. The wait belongs inside it, because
    // the callback writes to its local variables.
    const Json reply = [&] {
        // allowAll skips the alert; the save itself must fail.
        InlineHooks hooks;
        // The session is the one hook this request needs, as no alert is shown.
        hooks.session = [this] { return session.get(); };
        Json answer;
        bool done = false;
        InlineBridge::handle(hooks, QStringLiteral("edit"),
            {QStringLiteral("Bank"), QString::number(bank.version), QStringLiteral(R"({"notes":"moved"})")},
            QStringLiteral("Quenor app"), true, [&](const Json& j) {
                answer = j;
                done = true;
            });
        EXPECT_TRUE(waitFor([&] { return done; }, 30000));
        return answer;
    }();
    EXPECT_EQ(text(reply, "error"), "Couldn't save. Try again in Rariv.");
    EXPECT_TRUE(activity().isEmpty());
}

TEST_F(InlineBridgeTest, RevealShowsInRarivsPanelAfterTheCheck)
{
    std::vector<std::function<void()>> timers;
    // Collects the closing timers instead of running them, so the test can close a panel at once
    // rather than after 30 seconds. The lambda refers to the local timers, so it has to be
    // replaced before the test ends.
    SecretPanel::setScheduler([&](double seconds, QObject*, std::function<void()> block) {
        EXPECT_EQ(seconds, 30);
        timers.push_back(std::move(block));
    });
    // "pin" finds the field "PIN". The question to the person uses the field's own spelling, while
    // the activity record keeps the word the app sent.
    const Json reply = send(QStringLiteral("reveal"), {QStringLiteral("Bank"), QStringLiteral("pin"), QStringLiteral("10 20 30 40")});
    EXPECT_EQ(text(reply, "out"), "shown");
    ASSERT_EQ(presence->reasons.size(), 1);
    EXPECT_EQ(presence->reasons.first(),
        QStringLiteral("Quenor Ostrim wants to show PIN for “Bank”. Rariv shows it; Quenor Ostrim never gets it."));
    SecretPanel* shown = panel();
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->isEdit());
    EXPECT_EQ(shown->shownSecret(), QStringLiteral("4321"));
    EXPECT_EQ(activity().first().how, QStringLiteral("Touch ID"));
    EXPECT_EQ(activity().first().what, QStringLiteral("Showed pin in Rariv's own panel, after the password check"));
    // The stored wording and the wording shown to the person differ; howShown() turns one into the
    // other.
    EXPECT_EQ(VaultActivity::howShown(activity().first().how), QStringLiteral("Your password"));
    ASSERT_EQ(timers.size(), 1u);
    // Runs the collected timer by hand, which must close the panel.
    timers.front()();
    EXPECT_TRUE(SecretPanel::open().isEmpty());

    // Without a secret's name, the four numbers move up to second place. They must not be taken
    // for a name, so the default secret is shown.
    EXPECT_EQ(text(send(QStringLiteral("reveal"), {QStringLiteral("Bank"), QStringLiteral("10 20 30 40")}), "out"), "shown");
    EXPECT_EQ(SecretPanel::open().last()->shownSecret(), QStringLiteral("old-secret")); // the default secret
    EXPECT_EQ(activity().first().what, QStringLiteral("Showed a secret in Rariv's own panel, after the password check"));
    ASSERT_EQ(timers.size(), 2u);
    timers.back()();
    // Puts a real timer back, for example 30 seconds as 30000 milliseconds. With owner as the
    // context object, Qt drops the call if the owner is destroyed first.
    SecretPanel::setScheduler([](double seconds, QObject* owner, std::function<void()> block) {
        QTimer::singleShot(int(seconds * 1000), owner, std::move(block));
    });

    presence->answers = {false};
    EXPECT_EQ(text(send(QStringLiteral("reveal"), {QStringLiteral("Bank")}), "error"), "Your Rariv password wasn't confirmed.");
    EXPECT_TRUE(SecretPanel::open().isEmpty());
    EXPECT_EQ(activity().size(), 2); // a refused check records nothing
    // Remembers how often the person was asked, so the next request can be shown to add no
    // question.
    const qsizetype asked = presence->reasons.size();
    EXPECT_EQ(text(send(QStringLiteral("reveal"), {QStringLiteral("Bank"), QStringLiteral("CVV")}), "error"),
        "That item has no such secret.");
    EXPECT_EQ(presence->reasons.size(), asked); // refused before anyone is asked
}

TEST_F(InlineBridgeTest, EditSecretSavedOrCancelled)
{
    // No field is named, so the panel edits the default secret, the password, and therefore offers
    // the button that makes one.
    auto cancelled = start(QStringLiteral("edit-secret"), {QStringLiteral("Bank")});
    SecretPanel* shown = panel();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isEdit());
    EXPECT_TRUE(shown->button(QStringLiteral("make"))); // the field is "Password"
    shown->cancelPressed();
    EXPECT_EQ(text(finish(*cancelled), "error"), "Not changed.");

    auto saved = start(QStringLiteral("edit-secret"), {QStringLiteral("Bank"), QStringLiteral("Password")});
    shown = panel();
    ASSERT_TRUE(shown);
    shown->savePressed(); // an empty box keeps the panel open
    EXPECT_EQ(SecretPanel::open().size(), 1);
    shown->box()->setText(QStringLiteral("new-secret"));
    shown->savePressed();
    const Json reply = finish(*saved);
    EXPECT_EQ(text(reply, "out"), "saved") << reply.dump();
    const VaultRecord now = current(QStringLiteral("Bank"))->record;
    EXPECT_EQ(now.value(QStringLiteral("Password")), QStringLiteral("new-secret"));
    // Checked before the dereference below. The replaced password must be kept as the first
    // history item.
    ASSERT_TRUE(now.history);
    EXPECT_EQ(now.history->first().value, QStringLiteral("old-secret"));
    // Both the old and the new value end in these letters followed by a quote in JSON, so one
    // search covers both.
    EXPECT_EQ(reply.dump().find("secret\""), std::string::npos);
}

TEST_F(InlineBridgeTest, ALockWhileThePanelWaitsClosesItAndTellsTheApps)
{
    OffScreen::setOn(false); // a run on a desktop: the notice goes out
    auto center = std::make_shared<InProcessNoticeCenter>();
    // The centre has to be in place before the lock, or the observer would miss the notice.
    NoticeCenter::setShared(center);
    int told = 0;
    NoticeObservation watching = center->observe(VaultInline::changedNotice, [&](const auto&) { ++told; });
    auto client = start(QStringLiteral("edit-secret"), {QStringLiteral("Bank"), QStringLiteral("PIN")});
    ASSERT_TRUE(panel());
    // The button that makes a password isn't offered for a PIN.
    EXPECT_FALSE(panel()->button(QStringLiteral("make")));
    // Locking closes the waiting panel, and the open request is answered just as if the person had
    // cancelled.
    session->lock();
    EXPECT_EQ(text(finish(*client), "error"), "Not changed.");
    EXPECT_TRUE(SecretPanel::open().isEmpty());
    EXPECT_EQ(told, 1);
    // An offline run (the demonstration, or off screen) never tells other apps anything.
    session->open(ada->account);
    OffScreen::setOn(true);
    session->lock();
    EXPECT_EQ(told, 1);
    // The observer refers to the local told, so it is cancelled before the test ends, and the
    // shared centre is taken out after it.
    watching.cancel();
    NoticeCenter::setShared(nullptr);
}

TEST_F(InlineBridgeTest, NewLoginAndMemberships)
{
    auto client = start(QStringLiteral("new-login"), {QStringLiteral("  Shop  "), QStringLiteral("ada"), QStringLiteral("shop.example")});
    SecretPanel* shown = panel();
    ASSERT_TRUE(shown);
    // Cancelling doesn't end this request, unlike edit-secret: the login is saved with a made
    // password of 20 characters, and made says "yes".
    shown->cancelPressed(); // Rariv makes one
    const Json reply = finish(*client);
    EXPECT_EQ(text(reply, "out"), "saved") << reply.dump();
    EXPECT_EQ(text(reply, "made"), "yes");
    // Found without the spaces around it, so the title was trimmed before saving.
    const std::optional<VaultEntry> shop = current(QStringLiteral("Shop"));
    ASSERT_TRUE(shop);
    EXPECT_EQ(shop->record.value(QStringLiteral("Password"))->size(), 20);
    EXPECT_EQ(text(send(QStringLiteral("new-login"), {QString(121, QLatin1Char('t'))}), "error"), "Say what the login is for.");

    EXPECT_EQ(text(send(QStringLiteral("save-membership"),
                       {QStringLiteral("Miles"), QStringLiteral("123"), QStringLiteral("Gold"), QString(), QStringLiteral("Ada")}),
                  "out"),
        "saved");
    // The name differs from the saved one in case alone, so the membership is updated and no
    // second one is added. The title keeps its first spelling, as the exact lookup for "Miles"
    // below shows.
    const Json update = send(QStringLiteral("save-membership"),
        {QStringLiteral("MILES"), QStringLiteral("456"), QStringLiteral("Gold"), QString(), QStringLiteral("ada")});
    EXPECT_EQ(text(update, "out"), "saved");
    EXPECT_TRUE(update.contains("version"));
    EXPECT_EQ(current(QStringLiteral("Miles"))->record.value(QStringLiteral("Number")), QStringLiteral("456"));
    // A number of 61 digits is refused although the membership exists.
    EXPECT_EQ(text(send(QStringLiteral("save-membership"), {QStringLiteral("Miles"), QString(61, QLatin1Char('1'))}), "error"),
        "Say the programme.");
}

TEST_F(InlineBridgeTest, SignInThroughTheFillHook)
{
    trusted = false;
    // rfind with position 0 tests that the message starts with these words. The refusal comes
    // before the fill hook, as signIns holds a single entry after the next request.
    EXPECT_EQ(text(send(QStringLiteral("sign-in"), {QStringLiteral("Bank")}), "error").rfind("To sign you in, turn on", 0), 0u);
    trusted = true;
    const Json filled = send(QStringLiteral("sign-in"), {QStringLiteral("Bank"), QStringLiteral("firefox")});
    EXPECT_EQ(text(filled, "out"), "filled");
    EXPECT_EQ(text(filled, "site"), "example.com");
    ASSERT_EQ(signIns.size(), 1);
    EXPECT_EQ(signIns.first(),
        (QStringList {QStringLiteral("Bank"), QStringLiteral("https://www.bank.example.com/login"), QStringLiteral("firefox")}));
    EXPECT_EQ(presence->reasons.last(),
        QStringLiteral("Quenor Ostrim wants to sign you in to example.com as ada. Rariv types it; Quenor Ostrim never sees it."));

    signInAnswer = QStringLiteral("The browser didn't open the page.");
    // The hook's text is passed on as the error, and the site is still named.
    const Json failed = send(QStringLiteral("sign-in"), {QStringLiteral("Bank")});
    EXPECT_EQ(text(failed, "error"), "The browser didn't open the page.");
    EXPECT_EQ(text(failed, "site"), "example.com");
    EXPECT_EQ(text(send(QStringLiteral("sign-in"), {QStringLiteral("Miles")}), "error"), "No login called that in your Rariv.");
}

TEST_F(InlineBridgeTest, AllowAllAsksNobodyAndOpensNothing)
{
    caller.known.reset(); // allowAll lets any program through, as the demonstration run needs
    // A copy, because the bridge it comes from is replaced on the next line.
    const LocalBridge::Hooks hooks = bridge->hooks();
    bridge = std::make_unique<LocalBridge>(hooks);
    bridge->setAlwaysAllow(store.get());
    // Requests go to the name in socket, so changing it sends them to the new bridge.
    socket += QStringLiteral("2");
    ASSERT_TRUE(bridge->listen(socket, true));
    // Even without the accessibility permission the answer is "opened" and not an error, and the
    // fill hook isn't called.
    trusted = false;
    const Json opened = send(QStringLiteral("sign-in"), {QStringLiteral("Bank")});
    EXPECT_EQ(text(opened, "out"), "opened");
    EXPECT_TRUE(signIns.isEmpty());
    EXPECT_EQ(text(send(QStringLiteral("reveal"), {QStringLiteral("Bank")}), "out"), "shown");
    EXPECT_TRUE(presence->reasons.isEmpty());
    // No alert is answered here, so the save has to go through without one. The version from SetUp
    // is still current, since nothing before this changed the entry.
    const Json edited = send(QStringLiteral("edit"),
        {QStringLiteral("Bank"), QString::number(bank.version), QStringLiteral(R"({"notes":"moved"})")});
    EXPECT_EQ(text(edited, "out"), "saved") << edited.dump();
}

} // namespace
