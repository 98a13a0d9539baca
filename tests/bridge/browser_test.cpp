// The browser families through the real bridge: peek and unlock, and password saving, with a
// scripted unlock, a clock the test sets and, for the writes, a session on the real test store.
#include "BridgeFixture.h"
#include "StoreSession.h"

#include "app/launch/AppConfig.h"
#include "app/session/SessionServer.h"
#include "app/session/VaultSession.h"
#include "platform/locking/IdleClock.h"
#include "bridge/commands/BrowserFamilies.h"
#include "core/account/VaultSpace.h"
#include "support/Accounts.h"

#include <set>

using namespace bridgetest;

namespace {

VaultEntry login(const QString& title, const QString& site, const QString& user = {}, const QString& password = {})
{
    VaultEntry e;
    e.id = QUuid::createUuid();
    e.space = QStringLiteral("vault");
    QList<VaultRecord::Field> fields {{QStringLiteral("Website"), QStringLiteral("https://") + site}};
    if (!user.isEmpty())
        fields.append({QStringLiteral("Username"), user});
    if (!password.isEmpty())
        fields.append({QStringLiteral("Password"), password, true});
    e.record = VaultRecord(VaultRecord::Kind::login, title, fields);
    return e;
}

// Wires the browser commands to plain members. A test changes open, entries, touch or unlocking
// and the next question a command asks sees it, even in the middle of a wait.
class Browser : public BridgeTest {
protected:
    void SetUp() override
    {
        BridgeTest::SetUp();
        // The state in which the commands are let through;
        // OnlyQvStartedByABrowserReachesTheFamilies takes it away again.
        caller.ownHelper = true;
        BrowserHooks hooks;
        hooks.unlocked = [this] { return open; };
        hooks.entries = [this] { return entries; };
        hooks.clock = clock;
        hooks.unlocksWithFingerprint = [this] { return touch; };
        hooks.unlocking = [this] { return unlocking; };
        // Starts an unlock without ever finishing it. A test decides the outcome by setting open,
        // by clearing unlocking or by moving the clock.
        hooks.unlockHere = [this] {
            ++unlocksStarted;
            unlocking = true;
        };
        hooks.settings = [this]() -> SettingsStore& { return *settings; };
        // Has to come before install, so that what a subclass adds is in the hooks when they are
        // handed over. As this runs in SetUp and not in a constructor, the subclass's override is
        // the one called.
        extend(hooks);
        // install returns a reference, so the pointer is borrowed: the tests never delete it, and
        // it is not to be used after remove().
        saving = &BrowserFamilies::install(hooks);
    }
    void TearDown() override
    {
        // The families go first, because their hooks point into this fixture and its settings.
        BrowserFamilies::remove();
        BridgeTest::TearDown();
    }
    virtual void extend(BrowserHooks&) { }

    Json ask(const QString& command, const QStringList& args = {})
    {
        return send(command, args, QStringLiteral("Chromium"));
    }
    // The list travels as JSON text inside the reply's "out", so it is parsed a second time. Use
    // it just where an answer is expected: an error reply has no "out", and parsing an empty text
    // throws.
    Json peek(const QString& host) { return Json::parse(text(ask(QStringLiteral("peek"), {host}), "out")); }

    // Tells the commands that the unlock happens in place; then an unlock that stops without
    // opening ends the wait.
    bool touch = false;
    bool unlocking = false;
    int unlocksStarted = 0;
    PasswordSaving* saving = nullptr;
};

} // namespace

TEST_F(Browser, OnlyQvStartedByABrowserReachesTheFamilies)
{
    struct Case {
        bool ownHelper;
        std::optional<QString> via;
    };
    // Each row breaks one of the two conditions and keeps the other: a browser's name without the
    // own helper, then the own helper without a browser's name.
    for (const Case& c : {Case {false, QStringLiteral("Chromium")}, Case {true, std::nullopt}}) {
        caller.ownHelper = c.ownHelper;
        // The one argument is too few for "check", which would otherwise answer "Say which site.".
        // Getting "Not allowed." shows that the caller is judged before the arguments.
        for (const char* command : {"peek", "unlock", "check", "save", "generate"})
            EXPECT_EQ(text(send(QString::fromLatin1(command), {QStringLiteral("example.org")}, c.via), "error"),
                "Not allowed.")
                << command;
    }
}

// Covers what peek leaves out, how it sorts and where it stops. Of the seven entries below, four
// fit example.org: Plain, Older, Newer and Shared.
TEST_F(Browser, PeekListsTheSitesLoginsWithoutSecrets)
{
    open = false;
    // Being locked is an answer under "out", not an error. An empty host likewise gets an empty
    // list.
    EXPECT_EQ(peek(QStringLiteral("example.org")), Json::parse(R"({"locked":true})"));
    open = true;
    EXPECT_EQ(peek(QString()), Json::parse(R"({"logins":[]})"));

    VaultEntry plain = login(QStringLiteral("Plain"), QStringLiteral("example.org"), {}, QStringLiteral("pw"));
    VaultEntry older = login(QStringLiteral("Older"), QStringLiteral("example.org"), QStringLiteral("ana"));
    VaultEntry newer = login(QStringLiteral("Newer"), QStringLiteral("www.example.org"), QStringLiteral("bo"));
    // This field comes back as "with" in the answer, while Older, which lacks it, gets no such key
    // at all.
    newer.record.fields.append({QStringLiteral("Signs in with"), QStringLiteral("GitHub")});
    VaultEntry trashed = login(QStringLiteral("Trashed"), QStringLiteral("example.org"));
    trashed.trashed = 5;
    VaultEntry file = login(QStringLiteral("File"), QStringLiteral("example.org"));
    // The website still fits, so the kind alone keeps this entry out.
    file.record.kind = VaultRecord::Kind::file;
    VaultEntry shared = login(QStringLiteral("Shared"), QStringLiteral("example.org"));
    shared.sharedBy = VaultPerson();
    VaultEntry other = login(QStringLiteral("Other"), QStringLiteral("example.com"));
    // Older stands before Newer and Plain before both, so the order checked below has to come from
    // the use times and not from this list.
    entries = {plain, older, trashed, file, newer, shared, other};

    // noteUsed takes its time from the clock, which is why the clock is set before each call: 100
    // for Older, 200 for Newer, and the later use is listed first.
    clock.set(100);
    saving->noteUsed(older);
    clock.set(200);
    saving->noteUsed(newer);
    const Json logins = peek(QStringLiteral("Example.ORG"))["logins"];
    ASSERT_EQ(logins.size(), 4u) << logins.dump();
    // Whole objects are compared, so an extra key, such as one with a password, would fail the
    // check.
    EXPECT_EQ(logins[0], Json::parse(R"({"title":"Newer","username":"bo","with":"GitHub"})"));
    EXPECT_EQ(logins[1], Json::parse(R"({"title":"Older","username":"ana"})"));
    // Never used: after the used ones, in the matching's own order.
    std::set<std::string> rest {logins[2]["title"].get<std::string>(), logins[3]["title"].get<std::string>()};
    EXPECT_EQ(rest, (std::set<std::string> {"Plain", "Shared"}));
    EXPECT_EQ(logins.dump().find("pw"), std::string::npos);

    // Thirteen logins fit, one more than peek gives.
    entries.clear();
    for (int i = 0; i < 13; ++i)
        entries.append(login(QStringLiteral("L%1").arg(i), QStringLiteral("example.org")));
    EXPECT_EQ(peek(QStringLiteral("example.org"))["logins"].size(), 12u);
}

// Goes through the ways an unlock request can end: already open, opened during the wait, out of
// time, and called off.
TEST_F(Browser, UnlockWaitsSharingOneUnlock)
{
    EXPECT_EQ(text(ask(QStringLiteral("unlock")), "out"), "unlocked");
    EXPECT_EQ(unlocksStarted, 0);

    // Two waits start one unlock; both answer when the Rariv opens.
    open = false;
    Client first(socket, {request(QStringLiteral("unlock"), {}, QStringLiteral("Chromium"))});
    Client second(socket, {request(QStringLiteral("unlock"), {}, QStringLiteral("Firefox"))});
    ASSERT_TRUE(waitFor([&] { return unlocksStarted == 1 && unlocking; }));
    // Nothing announces the opening; the unlocked hook merely starts to say yes. Both waits have
    // to notice that by themselves.
    QTimer::singleShot(300, [&] { open = true; });
    ASSERT_TRUE(waitFor([&] { return first.done() && second.done(); }));
    EXPECT_EQ(text(first.json(), "out"), "unlocked");
    EXPECT_EQ(text(second.json(), "out"), "unlocked");
    EXPECT_EQ(unlocksStarted, 1);

    // Without an unlock the wait ends at its deadline.
    open = false;
    Client late(socket, {request(QStringLiteral("unlock"), {}, QStringLiteral("Chromium"))});
    // The deadline is counted on the test's clock, so the test needn't wait for real. The 300 ms
    // let the request begin its wait first: if the clock moved earlier, the deadline would be set
    // from the later time and not be reached.
    QTimer::singleShot(300, [&] { clock.advance(BrowserUnlock::waitSeconds); });
    ASSERT_TRUE(waitFor([&] { return late.done(); }));
    EXPECT_EQ(text(late.json(), "error"), "Your Rariv is still locked.");

    // An in-place unlock by the password check that ends unopened ends the wait at once.
    touch = true;
    // Still true from the rounds before, because no one ended that unlock. Unless it is cleared,
    // the wait below would be met at once, before the new request had started anything.
    unlocking = false;
    Client cancelled(socket, {request(QStringLiteral("unlock"), {}, QStringLiteral("Chromium"))});
    ASSERT_TRUE(waitFor([&] { return unlocking; }));
    QTimer::singleShot(300, [&] { unlocking = false; });
    // The clock does not move in this part, so the deadline can't be what ends the wait; it has to
    // be unlocking going back to false.
    ASSERT_TRUE(waitFor([&] { return cancelled.done(); }, 2000));
    EXPECT_EQ(text(cancelled.json(), "error"), "Your Rariv is still locked.");
}

// The commands are answered in turn against one known login, and what earlier ones leave behind
// decides the later ones.
TEST_F(Browser, SavingCommandsAnswerAsTheRulesSay)
{
    // "check" is given the password's SHA-256 and not the password, so it can compare without
    // being told it.
    const QString digest = VaultSaveLogin::sha256(QStringLiteral("pw-1"));
    const VaultEntry known = login(QStringLiteral("Example"), QStringLiteral("example.org"), QStringLiteral("ana"),
        QStringLiteral("pw-1"));
    entries = {known};
    // key names the reply field that must hold value, "out" or "error". title stays empty where
    // the reply is to name no entry.
    struct Case {
        QString command;
        QStringList args;
        std::string key;
        std::string value;
        std::string title = {};
    };
    const QList<Case> cases {
        {"never", {}, "error", "Say which site."},
        {"dismiss", {""}, "error", "Say which site."},
        {"check", {"example.org", "ana"}, "error", "Say which site."},
        {"save", {"example.org", "ana", ""}, "error", "Nothing to save."},
        {"signedInWith", {"example.org", "google"}, "error", "Say which site and account."},
        {"signedInWith", {"example.org"}, "error", "Say which site and account."},
        {"check", {"https://Example.org/login", "ana", digest}, "out", "same", "Example"},
        {"check", {"example.org", "ana", VaultSaveLogin::sha256(QStringLiteral("new"))}, "out", "update", "Example"},
        {"check", {"example.org", "bo", digest}, "out", "new"},
        {"dismiss", {"example.org", "bo"}, "out", "dismissed"},
        {"check", {"login.example.org", "  BO ", digest}, "out", "dismissed"},
        {"never", {"example.org"}, "out", "never"},
        {"check", {"shop.example.org", "ana", digest}, "out", "never"},
        {"signedInWith", {"example.org", "Google"}, "out", "off"},
    };
    for (const Case& c : cases) {
        const Json reply = ask(c.command, c.args);
        EXPECT_EQ(text(reply, c.key.c_str()), c.value) << c.command.toStdString() << " " << reply.dump();
        EXPECT_EQ(text(reply, "title"), c.title) << c.command.toStdString() << " " << reply.dump();
    }
    // A known password seen again counts as a use.
    EXPECT_TRUE(saving->lastUsed(known).has_value());

    // These use example.com because example.org has been set to "never" by the rows above.
    open = false;
    EXPECT_EQ(text(ask(QStringLiteral("check"), {"example.com", "ana", digest}), "out"), "locked");
    EXPECT_EQ(text(ask(QStringLiteral("signedInWith"), {"example.com", "Google"}), "out"), "locked");

    // Saving off: "generate" answers under "error", "check" under "out", and only after the limit.
    int changes = 0;
    // The count is read straight after setOn, so the signal has to arrive within that call and not
    // later through the event loop.
    QObject::connect(saving, &PasswordSaving::changed, [&] { ++changes; });
    saving->setOn(false);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(text(ask(QStringLiteral("generate")), "error"), "off");
    EXPECT_EQ(text(ask(QStringLiteral("check"), {"example.com", "ana", digest}), "out"), "off");
    saving->setOn(true);
    EXPECT_GE(text(ask(QStringLiteral("generate")), "out").size(), 15u);
}

TEST_F(Browser, ChecksAreLimitedToThirtyAMinute)
{
    // Locked checks need no entries and still count, so the limit can be tried out without a
    // vault.
    open = false;
    const QStringList args {"example.org", "ana", "00"};
    clock.set(0);
    // Uses up the whole allowance at time 0; the next check is the first one refused.
    for (int i = 0; i < PasswordSaving::maxChecks; ++i)
        ASSERT_EQ(text(ask(QStringLiteral("check"), args), "out"), "locked") << i;
    const std::string tooMany = "Too many checks. Try again in a minute.";
    EXPECT_EQ(text(ask(QStringLiteral("check"), args), "error"), tooMany);
    // The refused one counts: at 59.9 s the first thirty are still inside the window, so is it.
    clock.set(59.9);
    EXPECT_EQ(text(ask(QStringLiteral("check"), args), "error"), tooMany);
    // At 60 s the checks made at 0 leave, the refused one included; two remain.
    clock.set(60);
    EXPECT_EQ(text(ask(QStringLiteral("check"), args), "out"), "locked");
    // A refused check with too few arguments is answered before the limit and does not count.
    EXPECT_EQ(text(ask(QStringLiteral("check"), {"example.org"}), "error"), "Say which site.");

    // A save's verdict tells as much as a check's ("same", "update"): it shares the count.
    for (int i = 2; i < PasswordSaving::maxChecks; ++i)
        ASSERT_EQ(text(ask(QStringLiteral("check"), args), "out"), "locked") << i;
    // The Rariv is locked and nothing unlocks it, yet the save answers at once: the limit is
    // looked at before the wait for an unlock.
    EXPECT_EQ(text(ask(QStringLiteral("save"), {"example.org", "ana", "guess"}), "error"),
        "Too many tries. Try again in a minute.");
    EXPECT_EQ(text(ask(QStringLiteral("check"), args), "error"), tooMany);
}

TEST_F(Browser, LastUsedTimesThatDoNotReadAreForgottenWhole)
{
    const VaultEntry a = login(QStringLiteral("A"), QStringLiteral("a.org"));
    const VaultEntry b = login(QStringLiteral("B"), QStringLiteral("b.org"));
    // Writes the setting by hand in its stored form, an upper-case id without braces for each
    // login. A's time is a proper number and B's is not.
    settings->setValue(QStringLiteral("loginLastUsed"),
        QVariantMap {{a.id.toString(QUuid::WithoutBraces).toUpper(), 5.0},
            {b.id.toString(QUuid::WithoutBraces).toUpper(), QStringLiteral("soon")}});
    // A's own value was readable but is dropped along with B's, so a damaged map gives no times at
    // all.
    EXPECT_FALSE(saving->lastUsed(a));
    clock.set(10);
    saving->noteUsed(b);
    // The new map holds B alone: A's 5.0 was not carried over when B's use was written.
    EXPECT_EQ(settings->value(QStringLiteral("loginLastUsed")).toMap().size(), 1);
    // Seconds since 1970: the clock's 2001 epoch plus its reading.
    EXPECT_EQ(saving->lastUsed(b), 978307210.0);
}

namespace {

// The writes go through a session open on the real test store.
class BrowserStore : public Browser {
protected:
    // Runs inside Browser::SetUp, before the families are installed, so that the store's hooks are
    // among those handed over.
    void extend(BrowserHooks& hooks) override
    {
        store = std::make_unique<StoreSession>(QStringLiteral("web@example.org"));
        session = store->session.get();
        store->fill(hooks, open);
    }
    void TearDown() override
    {
        // The families are removed before the store goes, since their hooks may still reach into
        // its session.
        Browser::TearDown();
        store.reset();
    }
    std::unique_ptr<StoreSession> store;
    // Borrowed from store, which owns it, and not valid after the reset in TearDown.
    VaultSession* session = nullptr;
};

} // namespace

// Takes one login through its life in the store, new, same and updated, and ends with a save that
// runs out of time.
TEST_F(BrowserStore, SaveWaitsForTheUnlockThenWrites)
{
    // Locked: the main window comes forward and the save waits; opening lets it write.
    open = false;
    // The blanks around the name are there to be trimmed: "ana" is what gets stored, so the later
    // save for "ana" finds this login and does not add a second one.
    Client waiting(socket, {request(QStringLiteral("save"), {"example.org", " ana ", "pw-1"}, "Chromium")});
    ASSERT_TRUE(waitFor([&] { return unlocksStarted == 1; }));
    open = true;
    // The long limit is for the write to the store, which begins once the wait for the unlock is
    // over.
    ASSERT_TRUE(waitFor([&] { return waiting.done(); }, 20000));
    EXPECT_EQ(text(waiting.json(), "out"), "new") << waiting.reply().toStdString();
    ASSERT_EQ(session->snapshot().entries.size(), 1);
    const VaultEntry saved = session->snapshot().entries.first();
    EXPECT_EQ(saved.record.value(QStringLiteral("Username")), QStringLiteral("ana"));
    EXPECT_EQ(text(waiting.json(), "title"), saved.record.title.toStdString());

    EXPECT_EQ(text(ask(QStringLiteral("save"), {"example.org", "ana", "pw-1"}), "out"), "same");
    // Saving a password that is already there writes no new login but counts as a use of the old
    // one.
    EXPECT_TRUE(saving->lastUsed(saved));
    EXPECT_EQ(text(ask(QStringLiteral("save"), {"example.org", "ana", "pw-2"}), "out"), "update");
    // "update" changes the password inside the existing entry, so the count stays at one.
    EXPECT_EQ(session->snapshot().entries.size(), 1);
    EXPECT_EQ(session->snapshot().entries.first().record.value(QStringLiteral("Password")), QStringLiteral("pw-2"));

    // Nobody unlocks: the wait ends at its deadline and nothing is written.
    open = false;
    Client stays(socket, {request(QStringLiteral("save"), {"other.org", "ana", "pw"}, "Chromium")});
    // As with "unlock", the delay lets the save start waiting before the clock jumps past its
    // deadline.
    QTimer::singleShot(300, [&] { clock.advance(BrowserUnlock::waitSeconds); });
    ASSERT_TRUE(waitFor([&] { return stays.done(); }));
    EXPECT_EQ(text(stays.json(), "error"), "Your Rariv stayed locked, so nothing was saved.");
    EXPECT_EQ(session->snapshot().entries.size(), 1);
}

// With no login for the site yet, the first call creates one that names the provider. The second
// call, with the same arguments, finds it and answers "same" without a further entry to report.
TEST_F(BrowserStore, SignedInWithNotesTheProviderOnce)
{
    const Json first = ask(QStringLiteral("signedInWith"), {"news.org", "Google", "ana@gmail.com"});
    EXPECT_EQ(text(first, "out"), "saved") << first.dump();
    ASSERT_EQ(session->snapshot().entries.size(), 1);
    const VaultEntry noted = session->snapshot().entries.first();
    EXPECT_EQ(VaultSignInWith::provider(noted.record), VaultSignInWith::Provider::google);
    EXPECT_TRUE(saving->lastUsed(noted));
    const Json again = ask(QStringLiteral("signedInWith"), {"news.org", "Google", "ana@gmail.com"});
    EXPECT_EQ(text(again, "out"), "same");
    EXPECT_EQ(text(again, "title"), "news.org");
}
