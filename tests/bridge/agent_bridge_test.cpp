// The agent family through the real bridge: the maker's apps from the caller table ask over the
// socket (the code app and a git tool, which share the shown name "Quenor Drisk", stand for two
// apps that must not reach each other's waits or passes), a session on the real test store holds
// the vault, the approval alert is the real one answered by pressing its buttons, the password
// check is scripted and typing is recorded.
#include "BridgeFixture.h"
#include "support/Folders.h"

#include "app/launch/AppConfig.h"
#include "app/session/VaultSession.h"
#include "app/unlock/PresenceCheck.h"
#include "bridge/commands/AgentSettings.h"
#include "bridge/commands/agent/AgentBridge.h"
#include "bridge/commands/agent/CodeWaitPanel.h"
#include "bridge/log/VaultActivity.h"
#include "core/sites/VaultDomains.h"
#include "text/VaultL.h"
#include "core/logins/VaultOTP.h"
#include "core/account/VaultSpace.h"
#include "design/windows/OffScreen.h"
#include "design/messages/QNAlert.h"
#include "design/messages/QNToast.h"
#include "platform/Appearance.h"
#include "platform/locking/IdleClock.h"
#include "support/Accounts.h"
#include "support/Pictures.h"

#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>

namespace {

using namespace bridgetest;
using test::waitFor;

// The action that approvals and money codes share. A pass is matched against it again at fill
// time, so the tests alter one field with replace() to see which changes matter: the amount does,
// the note doesn't.
const QString paymentAction = QStringLiteral(
    R"({"purpose":"payment","site":"example.com","amount":"64.99","currency":"GBP","payee":"ACME","note":"the lamp"})");

// Replaces the base fixture's vault and lock state with a real session, then installs an
// AgentBridge for the agent commands. A test sends a command through the socket, the bridge names
// the caller from `caller`, and the agent answers through the hooks set here. What it would type
// or warn about lands in `typed` and `warnings`.
class AgentBridgeTest : public BridgeTest {
protected:
    // The base goes first because it makes the bridge, its socket and the settings that the rest
    // builds on. The agent comes last, once the session its hooks reach is open and filled.
    void SetUp() override
    {
        BridgeTest::SetUp();
        VaultDomains::load(QString::fromLatin1(VaultDomains::bundledList));
        // Removed here and again in TearDown: tests change both settings, and a value left behind
        // would break the default 300 second wait others expect.
        for (const char* key : {"agent.codeMinutes", "agent.codesFromApps"})
            AppConfig::defaults().remove(QString::fromLatin1(key));
        accounts = std::make_unique<test::TestStore>();
        ada.emplace(test::signUp(*accounts, QStringLiteral("ada@example.org"), QStringLiteral("first light 42!")));
        VaultSession::Hooks sessionHooks;
        sessionHooks.clock = clock;
        sessionHooks.idle = std::make_shared<MemoryIdleClock>();
        session = std::make_unique<VaultSession>(sessionHooks);
        session->open(ada->account);
        const VaultSpace space = test::runTask(session->space());
        // The one login in the vault. Its website decides which sites its authenticator code may
        // be typed for, so example.com is accepted and example.org refused.
        test::runTask(space.save(VaultRecord(VaultRecord::Kind::login, QStringLiteral("Example"),
            QList<VaultRecord::Field> {{QStringLiteral("Website"), QStringLiteral("https://login.example.com/")},
                {QStringLiteral("Username"), QStringLiteral("ada")},
                {QStringLiteral("Password"), QStringLiteral("pw"), true},
                {QStringLiteral("One-time code"), QStringLiteral("JBSWY3DPEHPK3PXP"), true}})));
        // Saving goes to the store, so the session has to reload before its snapshot holds the
        // login.
        test::runTask(session->refresh());

        // Starts from the hooks already in place and swaps two, which keeps the base fixture's
        // clock and scripted caller.
        LocalBridge::Hooks hooks = bridge->hooks();
        hooks.unlocked = [this] { return session->isUnlocked(); };
        hooks.entries = [this] { return session->snapshot().entries; };
        bridge->setHooks(hooks);
        as(KnownCaller::ostrim);

        // One scripted true is enough for several approvals in a row; a test that wants a failed
        // check assigns `answers` anew.
        presence = std::make_shared<ScriptedPresenceCheck>(std::deque<bool> {true});
        AgentHooks agentHooks;
        // Looks the session up at each call instead of capturing the pointer, so the hook follows
        // the member.
        agentHooks.session = [this] { return session.get(); };
        agentHooks.clock = clock;
        agentHooks.presence = [this](QString reason) { return presence->confirm(std::move(reason)); };
        // Shows the real alert and waits for its answer. Only the first button counts as Yes;
        // every other response is a No.
        agentHooks.ask = [](VaultAction action, QString app) -> QCoro::Task<bool> {
            const int response = co_await QNAlert::answerOf(AgentBridge::makeAlert(action, app), nullptr);
            co_return response == QNAlertDialog::firstButton;
        };
        // Records what would be typed and for which site, then returns the scripted result:
        // nothing means the typing worked, a sentence means it failed and is passed on to the
        // caller.
        agentHooks.typeCode = [this](QString code, QString site) -> QCoro::Task<std::optional<QString>> {
            typed.append({code, site});
            std::optional<QString> answer = typingAnswer; // co_return would move from the member
            co_return answer;
        };
        agentHooks.warn = [this](QString text) { warnings.append(text); };
        agent = std::make_unique<AgentBridge>(agentHooks);
        // Installed by plain pointer while the fixture keeps ownership, which is why TearDown has
        // to remove it before the agent is destroyed.
        AgentBridge::install(agent.get());
        // alert() finds its dialog through OffScreen::lastSheet(), so this must be on before a
        // test asks for an approval.
        OffScreen::setOn(true);
    }

    // Undoes SetUp from the outside in: the agent is taken off the bridge before it is destroyed,
    // and the session it reads is locked and put aside after that.
    void TearDown() override
    {
        OffScreen::setOn(false);
        AgentBridge::remove();
        agent.reset();
        // Cleared by hand so that no callback set during one test is still there in the next.
        AgentSettings::onCodeWaiting() = nullptr;
        for (const char* key : {"agent.codeMinutes", "agent.codesFromApps"})
            AppConfig::defaults().remove(QString::fromLatin1(key));
        session->lock();
        // The locked session is kept until the process ends, because a refresh can leave a task
        // running that outlives the test and still needs it.
        static std::vector<std::unique_ptr<VaultSession>> done;
        done.push_back(std::move(session));
        BridgeTest::TearDown();
    }

    // Changes who the next requests come from. Waits and passes already made stay with the app
    // that asked for them.
    void as(KnownCaller known) { caller.known = known; }

    // Sends without waiting for the reply. An approval is answered only after its alert is, so
    // send() would sit waiting while nobody presses a button. Keep the client until finish(), as
    // destroying it drops the connection.
    std::unique_ptr<Client> start(const QString& command, const QStringList& args = {})
    {
        return std::make_unique<Client>(socket, QList<QByteArray> {request(command, args)});
    }
    // Runs the event loop until the reply is complete, for at most 20 seconds. A reply that
    // doesn't parse gives a discarded JSON value, not an exception, and text() reads that as an
    // empty string.
    Json finish(Client& client)
    {
        EXPECT_TRUE(waitFor([&] { return client.done(); }, 20000));
        return client.json();
    }
    // Runs the event loop until an unanswered alert is up. It looks once more after the wait and
    // returns null if none came, so callers check before using it.
    QNAlertDialog* alert()
    {
        // The newest alert that still waits for its answer (an answered one lingers until deleted).
        auto open = [] {
            auto* shown = qobject_cast<QNAlertDialog*>(OffScreen::lastSheet());
            return shown && !shown->isAnswered() ? shown : nullptr;
        };
        waitFor([&] { return open() != nullptr; });
        return open();
    }
    // Asks for a Yes and answers it; the reply.
    Json approve(const QString& action, bool yes)
    {
        auto client = start(QStringLiteral("approve"), {action});
        QNAlertDialog* shown = alert();
        EXPECT_TRUE(shown);
        // First button is Yes, the one after it No. Without an alert the reply is still collected,
        // so the caller sees the error the agent sent.
        if (shown)
            shown->answer(yes ? QNAlertDialog::firstButton : QNAlertDialog::firstButton + 1);
        return finish(*client);
    }
    // Opens a wait and returns its id, or an empty string when the agent answered with an error.
    QString wait(const QString& site, const QString& purpose)
    {
        return QString::fromStdString(text(send(QStringLiteral("code-wait"), {site, purpose}), "out"));
    }
    // The message travels as text inside the request's argument list, so it is JSON within JSON
    // and the agent has to parse it a second time.
    Json arrive(const Json& message) { return send(QStringLiteral("code-arrived"), {QString::fromStdString(message.dump())}); }
    QList<VaultActivity> activity() { return BridgeAccess::log().all(); }
    // How the newest line says it was done (the log keeps the newest first).
    QString latest() { return activity().isEmpty() ? QString() : activity().first().how; }

    std::unique_ptr<test::TestStore> accounts;
    std::optional<test::Signup> ada;
    std::unique_ptr<VaultSession> session;
    std::shared_ptr<ScriptedPresenceCheck> presence;
    std::unique_ptr<AgentBridge> agent;
    // Code and site of each typing attempt, in order. Failed attempts are recorded too, since the
    // hook appends before it answers.
    QList<std::pair<QString, QString>> typed;
    std::optional<QString> typingAnswer;
    QStringList warnings;
};

TEST_F(AgentBridgeTest, WaitsOpenForTheirAppAndSayHowLong)
{
    const Json opened = send(QStringLiteral("code-wait"), {QStringLiteral("www.example.com/login"), QStringLiteral("payment")});
    EXPECT_EQ(text(opened, "site"), "example.com");
    EXPECT_EQ(opened["seconds"], 300);
    ASSERT_EQ(text(opened, "out").size(), 36u);
    ASSERT_EQ(activity().size(), 1);
    EXPECT_EQ(latest(), QStringLiteral("Waiting for a code (payment)"));
    EXPECT_EQ(activity().first().app, QStringLiteral("Quenor Ostrim"));
    ASSERT_TRUE(agent->panel());
    EXPECT_EQ(agent->panel()->heading(), QStringLiteral("Waiting for your code"));

    AgentSettings::setCodeMinutes(2);
    EXPECT_EQ(send(QStringLiteral("code-wait"), {QStringLiteral("shop.com"), QStringLiteral("sign-in")})["seconds"], 120);

    // The purpose must be one of the listed words. "pay" is not read as payment, and a missing
    // purpose gets the same sentence.
    EXPECT_EQ(text(send(QStringLiteral("code-wait"), {QStringLiteral("example.com"), QStringLiteral("pay")}), "error"),
        "Say the site and what it's for: sign-in, new-payee, payment, card-use or change.");
    EXPECT_EQ(text(send(QStringLiteral("code-wait"), {QStringLiteral("example.com")}), "error"),
        "Say the site and what it's for: sign-in, new-payee, payment, card-use or change.");
    EXPECT_EQ(text(send(QStringLiteral("code-wait"), {QString(), QStringLiteral("payment")}), "error"), "Say which site.");

    // "out" is itself JSON text, so it is parsed again. The clock hasn't moved, so the waits have
    // 120 and 300 seconds left and shop.com comes first although it was opened second.
    const Json mine = Json::parse(text(send(QStringLiteral("code-waiting")), "out"));
    ASSERT_EQ(mine.size(), 2u); // soonest to end first: the two-minute wait
    EXPECT_EQ(mine[0]["site"], "shop.com");
    EXPECT_EQ(mine[1]["site"], "example.com");
    EXPECT_EQ(mine[1]["purpose"], "payment");
    EXPECT_EQ(mine[1]["hasCode"], false);
    // Another app gets an empty list, not an error, so the reply doesn't tell it that others are
    // waiting.
    as(KnownCaller::pellan);
    EXPECT_EQ(text(send(QStringLiteral("code-waiting")), "out"), "[]");

    std::string unknown;
    // Goes straight to the agent, past the socket. The reply has to come before handle() returns,
    // since it is checked on the next line.
    agent->handle(QStringLiteral("code-list"), {}, {QStringLiteral("k"), QStringLiteral("n")}, false,
        [&](const Json& j) { unknown = text(j, "error"); });
    EXPECT_EQ(unknown, "Unknown command.");
}

TEST_F(AgentBridgeTest, ArrivingCodesReachOnlyTheirOwnAppsWaits)
{
    as(KnownCaller::drisk);
    const QString id = wait(QStringLiteral("example.com"), QStringLiteral("sign-in"));

    // Code and site both fit the open wait, yet the message is refused: "typed" is reserved for
    // the panel, and a program can't claim it.
    EXPECT_EQ(text(arrive({{"from", "typed"}, {"code", "123456"}, {"site", "example.com"}}), "error"),
        "Only the person can type a code into Rariv.");
    // A code sent as a number instead of a string isn't taken as a code, so nothing matches even
    // though a wait for example.com is open.
    EXPECT_EQ(text(arrive({{"code", 123456}, {"site", "example.com"}}), "out"), "nothing waiting");
    EXPECT_EQ(text(send(QStringLiteral("code-arrived"), {QStringLiteral("{not json")}), "error"), "That wasn't understood.");
    EXPECT_EQ(text(send(QStringLiteral("code-arrived")), "error"), "That wasn't understood.");

    // The git tool shares the code app's shown name, not its waits.
    as(KnownCaller::git);
    EXPECT_EQ(text(arrive({{"code", "111111"}, {"site", "example.com"}}), "out"), "nothing waiting");

    as(KnownCaller::drisk);
    // Neither code nor site is given as a field. 246810 is picked out of the text, and
    // mail.example.com in the sender's address leads to example.com. The unknown source "fax" is
    // reported as email.
    const Json matched = arrive({{"from", "fax"}, {"text", "Your code is 246810"}, {"sender", "Example <no-reply@mail.example.com>"}});
    EXPECT_EQ(text(matched, "out"), "matched");
    EXPECT_EQ(text(matched, "wait"), id.toStdString());
    EXPECT_EQ(latest(), QStringLiteral("A code arrived by email"));
    EXPECT_EQ(agent->panel()->heading(), QStringLiteral("Your code came in by email"));

    as(KnownCaller::git);
    // Knowing the id isn't enough; the wait also has to belong to the app that asks.
    EXPECT_EQ(text(send(QStringLiteral("code-fill"), {id}), "error"), "That wait belongs to another app.");
    as(KnownCaller::drisk);
    // A sign-in code needs no pass, so the id alone fills it.
    EXPECT_EQ(text(send(QStringLiteral("code-fill"), {id}), "out"), "filled");
    EXPECT_EQ(typed, (QList<std::pair<QString, QString>> {{QStringLiteral("246810"), QStringLiteral("example.com")}}));
    EXPECT_FALSE(agent->panel()); // filling closes it
    EXPECT_EQ(latest(), QStringLiteral("Code filled (sign-in, came by email)"));
    // Filling ends the wait, so the same id can't type the code twice.
    EXPECT_EQ(text(send(QStringLiteral("code-fill"), {id}), "error"), "Rariv isn't waiting for that code any more.");

    // With codes from apps off, waits still open and typed codes still fill.
    AgentSettings::setCodesFromApps(false);
    const QString next = wait(QStringLiteral("example.com"), QStringLiteral("sign-in"));
    EXPECT_EQ(text(arrive({{"code", "123456"}, {"site", "example.com"}}), "error"),
        "Codes from apps are turned off in Rariv's Settings.");
    // The wait was found but the refused message left no code with it, hence this error and not
    // the one for a wait that is over.
    EXPECT_EQ(text(send(QStringLiteral("code-fill"), {next}), "error"), "No code has come in for example.com yet.");
}

TEST_F(AgentBridgeTest, MoneyCodesNeedTheirOwnYes)
{
    const QString id = wait(QStringLiteral("example.com"), QStringLiteral("payment"));
    ASSERT_EQ(text(arrive({{"from", "sms"}, {"code", "777 888"}, {"site", "example.com"}}), "out"), "matched");

    // Forces the person's language to Arabic while a program asks, to show that replies don't
    // follow it. It is set back before the log is read, as those lines are compared in English.
    VaultL::setArabicForTesting(true); // the reply stays English
    EXPECT_EQ(text(send(QStringLiteral("code-fill"), {id}), "error"),
        "This code is for send a payment. Ask the person first (approve), then send their pass with the same action.");
    VaultL::setArabicForTesting(std::nullopt);
    EXPECT_EQ(latest(), QStringLiteral("Refused: no Yes for this payment"));

    // The whole path of a Yes: the alert's first button, then the presence check, then a pass the
    // app must send along with the same action. The pass has its own time limit of 120 seconds.
    const Json yes = approve(paymentAction, true);
    ASSERT_EQ(text(yes, "out"), "approved") << yes.dump();
    EXPECT_EQ(yes["seconds"], 120);
    const QString pass = QString::fromStdString(text(yes, "pass"));
    EXPECT_EQ(pass.size(), 48);
    EXPECT_EQ(presence->reasons, QStringList {QStringLiteral("Confirm: Pay 64.99 GBP to ACME?")});
    EXPECT_EQ(latest(), QStringLiteral("Yes with Touch ID: Pay 64.99 GBP to ACME?"));
    // The log stores one wording and howShown() changes it for display, so the two are compared
    // separately.
    EXPECT_EQ(VaultActivity::howShown(latest()), QStringLiteral("Yes with your password: Pay 64.99 GBP to ACME?"));

    // Another amount, another app of the same shown name, a bad action: no fill, the pass stays.
    QString other = paymentAction;
    // 65.00 against the approved 64.99: one changed amount is enough for the pass not to fit.
    other.replace(QStringLiteral("64.99"), QStringLiteral("65.00"));
    // The first 17 characters are "This code is for " with its closing space, the part of the
    // refusal that doesn't depend on the purpose.
    EXPECT_EQ(text(send(QStringLiteral("code-fill"), {id, pass, other}), "error").substr(0, 17), "This code is for ");
    EXPECT_EQ(text(send(QStringLiteral("code-fill"), {id, pass, QStringLiteral("[]")}), "error").substr(0, 17),
        "This code is for ");
    EXPECT_TRUE(typed.isEmpty());
    // Mismatched attempts must not use up the pass, or the correct request below would fail.
    EXPECT_EQ(agent->approvals().outstanding(), 1);

    QString reworded = paymentAction;
    // The note is only the assistant's wording, so changing it leaves the approval valid. The code
    // arrived as "777 888" and is typed without its space.
    reworded.replace(QStringLiteral("the lamp"), QStringLiteral("a lamp for the hall"));
    EXPECT_EQ(text(send(QStringLiteral("code-fill"), {id, pass, reworded}), "out"), "filled");
    EXPECT_EQ(typed.last(), std::pair(QStringLiteral("777888"), QStringLiteral("example.com")));
    EXPECT_EQ(latest(), QStringLiteral("Code filled (payment, came by sms)"));
    EXPECT_EQ(agent->approvals().outstanding(), 0);

    // The next payment needs a new wait and a new Yes.
    const QString again = wait(QStringLiteral("example.com"), QStringLiteral("payment"));
    arrive({{"code", "121212"}, {"site", "example.com"}});
    // The action is the same as before, but the pass was spent on the first fill.
    EXPECT_EQ(text(send(QStringLiteral("code-fill"), {again, pass, paymentAction}), "error").substr(0, 17), "This code is for ");

    // A typing failure keeps its sentence; the code is used up all the same.
    const QString third = QString::fromStdString(text(approve(paymentAction, true), "pass"));
    // From here the typing hook reports a failure. The sentence reaches the app unchanged and goes
    // into the log, and the wait is gone afterwards, so a retry needs a new code.
    typingAnswer = QStringLiteral("Click into the code box on example.com, then try again.");
    EXPECT_EQ(text(send(QStringLiteral("code-fill"), {again, third, paymentAction}), "error"), typingAnswer->toStdString());
    EXPECT_EQ(latest(), QString(QStringLiteral("Code not filled: ") + *typingAnswer));
    EXPECT_EQ(text(send(QStringLiteral("code-fill"), {again, third, paymentAction}), "error"),
        "Rariv isn't waiting for that code any more.");
}

TEST_F(AgentBridgeTest, ApprovalAsksOnceAtATimeAndWithinLimits)
{
    // Actions that are refused for their content get their reply at once and show no alert, so
    // send() is enough for them.
    EXPECT_EQ(text(send(QStringLiteral("approve"), {QStringLiteral(R"({"purpose":"sign-in","site":"example.com"})")}), "error"),
        "Signing in needs no Yes; use sign-in.");
    EXPECT_EQ(text(send(QStringLiteral("approve"), {QStringLiteral(R"({"purpose":"payment","site":"example.com"})")}), "error"),
        "Say the amount.");
    // Replies to programs stay English whatever the person reads.
    VaultL::setArabicForTesting(true);
    EXPECT_EQ(text(send(QStringLiteral("approve"), {QStringLiteral("[1]")}), "error"), "That action wasn't understood.");
    VaultL::setArabicForTesting(std::nullopt);

    // The alert: Return answers No and Yes has no key.
    auto client = start(QStringLiteral("approve"), {paymentAction});
    QNAlertDialog* shown = alert();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title(), QStringLiteral("Pay 64.99 GBP to ACME?"));
    EXPECT_EQ(shown->detail(),
        QStringLiteral("Quenor Ostrim is asking, on your behalf.\nSite: example.com\nWhy, as the assistant puts it: "
                       "“the lamp”\nOnly say Yes if you started this."));
    // Return belongs to No and Yes has no shortcut at all, so a stray key press can't approve a
    // payment.
    EXPECT_EQ(shown->buttonForKey(QKeySequence(Qt::Key_Return)), shown->buttons().last());
    EXPECT_TRUE(shown->keysOf(shown->buttons().first()).isEmpty());
    // A second question while one is open.
    EXPECT_EQ(text(send(QStringLiteral("approve"), {paymentAction}), "error"), "Rariv is already asking the person something.");
    // A real key event, so the test covers the dialog's own key handling and not just its table of
    // shortcuts.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(shown, &enter);
    EXPECT_EQ(text(finish(*client), "out"), "refused");
    EXPECT_EQ(latest(), QStringLiteral("No: Pay 64.99 GBP to ACME?"));
    // After a No the presence check isn't run; it only confirms a Yes.
    EXPECT_TRUE(presence->reasons.isEmpty());

    // Yes, and then the password check is not passed.
    presence->answers = {false};
    EXPECT_EQ(text(approve(paymentAction, true), "out"), "refused");
    EXPECT_EQ(presence->reasons.size(), 1);
    EXPECT_EQ(agent->approvals().outstanding(), 0);

    // Six questions a minute per app; the seventh is refused, another app still asks.
    presence->answers = {true};
    // Three questions went before these: the No by Return, the one turned away while that was
    // open, and the failed check. With these three the app reaches six, and the next is refused
    // without an alert.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(text(approve(paymentAction, true), "out"), "approved");
    EXPECT_EQ(text(send(QStringLiteral("approve"), {paymentAction}), "error"),
        "Too many questions at once. Try again in a minute.");
    // The count is kept per app, so the git tool can still ask while the first app is held back.
    as(KnownCaller::git);
    EXPECT_EQ(text(approve(paymentAction, false), "out"), "refused");
    as(KnownCaller::ostrim);
    // 61 seconds takes every earlier question out of the one minute window.
    clock.advance(61);
    EXPECT_EQ(text(approve(paymentAction, true), "out"), "approved");
}

TEST_F(AgentBridgeTest, AuthenticatorCodesTypeForTheLoginsOwnSite)
{
    const VaultEntry login = session->snapshot().entries.first();
    // Worked out from the fixture's clock, which stands still during the test, so the agent must
    // arrive at the same code.
    const QString expected = VaultOTP::of(login.record)->code(clock.since2001());
    EXPECT_EQ(text(send(QStringLiteral("totp-fill"), {QStringLiteral("Example")}), "error"), "Say which login and which site.");
    // A name that matches no login gets the same answer as a login without an authenticator.
    EXPECT_EQ(text(send(QStringLiteral("totp-fill"), {QStringLiteral("Nobody"), QStringLiteral("example.com")}), "error"),
        "No authenticator is set up on that login.");
    EXPECT_EQ(text(send(QStringLiteral("totp-fill"), {QStringLiteral("Example"), QStringLiteral("example.org")}), "error"),
        "That login isn't for example.org.");

    // No purpose is given, so it counts as a sign-in and needs no Yes. The address is again cut
    // down to example.com before it is compared with the login's website.
    const Json filled = send(QStringLiteral("totp-fill"), {QStringLiteral("Example"), QStringLiteral("https://www.example.com/2fa")});
    EXPECT_EQ(text(filled, "out"), "filled");
    EXPECT_EQ(text(filled, "site"), "example.com");
    EXPECT_EQ(typed, (QList<std::pair<QString, QString>> {{expected, QStringLiteral("example.com")}}));
    EXPECT_EQ(latest(), QStringLiteral("Authenticator code filled (sign-in)"));

    EXPECT_EQ(text(send(QStringLiteral("totp-fill"), {QStringLiteral("Example"), QStringLiteral("example.com"), QStringLiteral("payment")}), "error")
                  .substr(0, 17),
        "This code is for ");
    EXPECT_EQ(latest(), QStringLiteral("Refused: no Yes for this payment"));
    const QString pass = QString::fromStdString(text(approve(paymentAction, true), "pass"));
    // Arguments in order: login, site, purpose, pass, action. Without the last two the payment was
    // refused just above.
    EXPECT_EQ(text(send(QStringLiteral("totp-fill"), {QStringLiteral("Example"), QStringLiteral("example.com"),
                                                       QStringLiteral("payment"), pass, paymentAction}),
                  "out"),
        "filled");
    // Two entries for the two successful fills; the refusals in between never reached the typing
    // hook.
    EXPECT_EQ(typed.size(), 2);
}

TEST_F(AgentBridgeTest, LockingForgetsEverything)
{
    // Builds up one of each thing the agent holds: an open wait, the code that came for it, an
    // unused pass and the panel.
    const QString id = wait(QStringLiteral("example.com"), QStringLiteral("payment"));
    arrive({{"code", "123456"}, {"site", "example.com"}});
    approve(paymentAction, true);
    ASSERT_TRUE(agent->panel());
    // The checks follow without running the event loop, so locking has to clear all of it before
    // lock() returns.
    session->lock();
    EXPECT_FALSE(agent->panel());
    EXPECT_TRUE(agent->inbox().allWaiting().isEmpty());
    EXPECT_FALSE(agent->inbox().hasCode(id));
    EXPECT_EQ(agent->approvals().outstanding(), 0);
    EXPECT_EQ(text(send(QStringLiteral("code-waiting")), "error"), "Your Rariv is locked. Unlock Quenor Rariv, then try again.");
}

// The code-wait panel, driven as the person would.
TEST_F(AgentBridgeTest, PanelTakesTypedCodes)
{
    const QString signIn = wait(QStringLiteral("example.com"), QStringLiteral("sign-in"));
    CodeWaitPanel* panel = agent->panel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->detail(), QStringLiteral("example.com · for sign in · Quenor Ostrim is watching your email"));
    // Placed in the top-right corner of the available area, 340 wide and at least 110 high.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(panel->width(), 340);
    EXPECT_GE(panel->height(), 110);
    // QRect::right() is the last column inside, one less than the edge, hence the + 1 on both
    // sides. In an area 800 wide from 0 the edge is 800, so the panel ends at 776 and starts at
    // 436.
    EXPECT_EQ(panel->geometry().right() + 1, area.right() + 1 - 24);
    EXPECT_EQ(panel->geometry().top(), area.top() + 24);

    // Nothing typed does nothing; not a code warns and keeps waiting.
    panel->typed();
    panel->codeField()->setText(QStringLiteral("12ab"));
    panel->typed();
    // One warning after two attempts: the empty field gave none and "12ab" gave this one.
    EXPECT_EQ(warnings, QStringList {QStringLiteral("That isn't a code: 4 to 8 digits.")});
    EXPECT_TRUE(panel->codeField()->isVisibleTo(panel));
    EXPECT_TRUE(agent->inbox().waiting(signIn));

    // A sign-in code: the panel goes, and the code is typed a moment later.
    panel->codeField()->setText(QStringLiteral("123-456"));
    // Emits the field's own signal instead of calling typed(), which also covers the connection
    // from Return to the panel. The hyphen in 123-456 is dropped.
    emit panel->codeField()->returnPressed();
    EXPECT_FALSE(agent->panel());
    // Nothing may be typed in the same call; the code follows only once the event loop has run,
    // when the panel is already gone.
    EXPECT_TRUE(typed.isEmpty());
    EXPECT_TRUE(waitFor([&] { return !typed.isEmpty(); }));
    EXPECT_EQ(typed.first(), std::pair(QStringLiteral("123456"), QStringLiteral("example.com")));
    EXPECT_EQ(latest(), QStringLiteral("Typed into Rariv by you"));
    EXPECT_FALSE(agent->inbox().waiting(signIn));

    // A payment code is kept for the Yes; a second wait reuses the panel and speaks for itself.
    wait(QStringLiteral("example.com"), QStringLiteral("payment"));
    CodeWaitPanel* current = agent->panel();
    ASSERT_TRUE(current);
    const QString shop = wait(QStringLiteral("shop.com"), QStringLiteral("payment"));
    // Two waits are open now but there is one panel, and it speaks for the newer. The code typed
    // next therefore goes to shop.com, not to example.com.
    EXPECT_EQ(agent->panel(), current);
    current->codeField()->setText(QStringLiteral("654321"));
    current->typed();
    EXPECT_EQ(current->heading(), QStringLiteral("Code kept"));
    EXPECT_EQ(current->detail(), QStringLiteral("shop.com · it's used only after you say Yes to the send a payment"));
    EXPECT_FALSE(current->codeField()->isVisibleTo(current));
    EXPECT_TRUE(agent->inbox().hasCode(shop));
    EXPECT_TRUE(waitFor([&] { return typed.size() == 1; }));
    EXPECT_EQ(typed.size(), 1);

    // Stop ends the wait.
    current->stop();
    EXPECT_FALSE(agent->panel());
    EXPECT_EQ(text(send(QStringLiteral("code-fill"), {shop}), "error"), "Rariv isn't waiting for that code any more.");

    // A code typed after its wait ran out is no code.
    wait(QStringLiteral("example.com"), QStringLiteral("sign-in"));
    // Exactly the length of the wait, so a wait is over at 300 seconds and not just after. Moving
    // the clock doesn't close the panel, which is why it can still be typed into.
    clock.advance(300);
    agent->panel()->codeField()->setText(QStringLiteral("123456"));
    agent->panel()->typed();
    // The second warning is for this late code; the first was for "12ab". `typed` still holds only
    // the sign-in code from earlier.
    EXPECT_EQ(warnings.size(), 2);
    EXPECT_EQ(typed.size(), 1);
}

// Draws the panel and the approval alert directly, with no bridge or session, and saves them as
// pictures. Two languages, two schemes and three views give twelve files, such as
// code-wait-en-light.png.
TEST(AgentPictures, PanelAndApproval)
{
    QDir dir(test::picturesRoot() + QStringLiteral("/agent-shots"));
    ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
    VaultCodeInbox::Waiting wait;
    wait.id = QStringLiteral("3f0c8a52-9d7e-4c1b-a6f4-2b8e71d0c935");
    wait.site = QStringLiteral("example.com");
    wait.purpose = VaultAction::Purpose::payment;
    wait.app = QStringLiteral("com.quenor.ostrim");
    wait.appName = QStringLiteral("Quenor Ostrim");
    const VaultAction action = VaultAction::fromJson(QStringLiteral(
        R"({"purpose":"payment","site":"pay.example.com","amount":"64.99","currency":"GBP","payee":"ACME Lighting","account":"Current 4417","note":"the desk lamp you picked"})"));
    for (bool arabic : {false, true}) {
        // Set before the widgets are made, and they are made anew in each round, so none keeps
        // texts or colours from the round before.
        VaultL::setArabicForTesting(arabic);
        for (auto scheme : {Appearance::Scheme::light, Appearance::Scheme::dark}) {
            Appearance::shared().setForced(scheme);
            const QString tag = QStringLiteral("%1-%2").arg(arabic ? QStringLiteral("ar") : QStringLiteral("en"),
                scheme == Appearance::Scheme::dark ? QStringLiteral("dark") : QStringLiteral("light"));
            auto save = [&](QWidget* widget, const QString& name) {
                // The condition is never true, so this is a plain pause of 700 ms that keeps the
                // event loop, and with it the animation, running.
                test::waitFor([] { return false; }, 700); // the glass pops in
                const QString file = dir.filePath(name + QLatin1Char('-') + tag + QStringLiteral(".png"));
                EXPECT_TRUE(widget->grab().toImage().save(file)) << file.toStdString();
            };
            CodeWaitPanel panel;
            panel.show(wait, [](QString) {}, [] {});
            EXPECT_EQ(panel.width(), 340);
            EXPECT_GE(panel.height(), 110);
            EXPECT_EQ(panel.heading(), arabic ? QStringLiteral("بانتظار رمزك") : QStringLiteral("Waiting for your code"));
            EXPECT_EQ(panel.layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);
            save(&panel, QStringLiteral("code-wait"));
            // The wait is for a payment, so a typed code is kept for the Yes and the heading
            // changes, while a sign-in code would close the panel.
            panel.codeArrived(wait, VaultCodeInbox::Source::typed);
            EXPECT_EQ(panel.heading(), arabic ? QStringLiteral("حُفظ الرمز") : QStringLiteral("Code kept"));
            save(&panel, QStringLiteral("code-kept"));
            panel.hide();
            // makeAlert() hands over a plain pointer, owned here. The panel turns its own layout
            // for Arabic, but the alert's direction is set by hand.
            std::unique_ptr<QNAlertDialog> alert(AgentBridge::makeAlert(action, QStringLiteral("Quenor Ostrim")));
            alert->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
            alert->show();
            save(alert.get(), QStringLiteral("approve"));
        }
    }
    // Both overrides are shared by the whole process. The last round leaves Arabic and dark on,
    // which would carry over into later tests.
    VaultL::setArabicForTesting(std::nullopt);
    Appearance::shared().setForced(std::nullopt);
}

} // namespace
