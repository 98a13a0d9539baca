// The access gate: its decisions, the always-allow store, ten-minute allowances and the queue of
// panels, with a scripted asker.
#include "BridgeFixture.h"

#include "bridge/gate/BridgeGate.h"
#include "bridge/gate/VaultAlwaysAllow.h"
#include "core/records/VaultRecord.h"

#include <QElapsedTimer>

using namespace bridgetest;
using Choice = BridgeGate::Choice;
using Step = BridgeGate::Step;

namespace {

VaultEntry gateLogin(const QString& title)
{
    VaultEntry e;
    e.id = QUuid::createUuid();
    e.space = QStringLiteral("vault");
    e.record = VaultRecord(VaultRecord::Kind::login, title,
        QList<VaultRecord::Field> {{QStringLiteral("Username"), QStringLiteral("ana")},
            {QStringLiteral("Password"), QStringLiteral("s3cret-") + title, true}});
    return e;
}

} // namespace

TEST_F(BridgeTest, DecidesByCallerCommandAndStore)
{
    const auto pellan = KnownCaller::pellan;
    struct Case {
        const char* name;
        QString command;
        std::optional<KnownCaller> caller;
        bool unlocked;
        bool givesSecret;
        Step step;
    };
    const QList<Case> cases {
        {"locked first", QStringLiteral("list"), pellan, false, false, Step::locked()},
        {"unknown program asks, never always", QStringLiteral("list"), std::nullopt, true, false, Step::ask(false)},
        {"a secret never goes to a maker's app", QStringLiteral("get"), pellan, true, true,
            Step::refuse(QStringLiteral("Quenor Pellan never gets passwords, numbers or codes from your Rariv."))},
        {"a plain field asks", QStringLiteral("get"), pellan, true, false, Step::ask(false)},
        {"connect when always allowed", QStringLiteral("connect"), pellan, true, false, Step::connected()},
        {"covered and never set", QStringLiteral("list"), pellan, true, false, Step::allow()},
        {"not covered", QStringLiteral("otp"), pellan, true, false, Step::ask(false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BridgeGate::decide(c.command, c.caller, c.unlocked, *store, c.givesSecret), c.step);
    }
    store->remove(pellan);
    EXPECT_EQ(BridgeGate::decide(QStringLiteral("connect"), pellan, true, *store, false), Step::ask(true));
    store->turnOn(pellan, 5, false);
    EXPECT_EQ(BridgeGate::decide(QStringLiteral("unlock-pdf"), pellan, true, *store, false), Step::ask(true));
    BridgeGate::apply(Choice::always, pellan, *store, 9);
    EXPECT_TRUE(store->statementsOn(pellan));
}

TEST_F(BridgeTest, AlwaysAllowStoreKeepsOthersAndUndoes)
{
    const auto app = KnownCaller::drisk;
    settings->setValue(VaultAlwaysAllow::key, QStringLiteral(R"({"com.other.app":{"x":1}})"));
    EXPECT_TRUE(store->isOn(app));
    EXPECT_TRUE(store->covers(QStringLiteral("unlock-pdf"), app));
    EXPECT_FALSE(store->covers(QStringLiteral("get"), app));
    EXPECT_FALSE(store->covers(QStringLiteral("list"), std::nullopt));

    store->setStatements(app, false);
    EXPECT_TRUE(store->isOn(app));
    EXPECT_FALSE(store->since(app));
    EXPECT_FALSE(store->covers(QStringLiteral("unlock-pdf"), app));
    EXPECT_TRUE(store->covers(QStringLiteral("connect"), app));

    store->turnOn(app, 100, true);
    EXPECT_EQ(store->since(app), 100);
    const VaultAlwaysAllow::Saved saved = store->remove(app);
    EXPECT_FALSE(store->isOn(app));
    EXPECT_FALSE(store->statementsOn(app));
    store->setStatements(app, true);
    EXPECT_FALSE(store->isOn(app));
    store->restore(app, saved);
    EXPECT_EQ(store->since(app), 100);

    // The stranger's record survived every write; an app that had no record goes back to none.
    EXPECT_TRUE(settings->value(VaultAlwaysAllow::key).toString().contains(QStringLiteral("com.other.app")));
    store->restore(KnownCaller::wembry, store->remove(KnownCaller::wembry));
    EXPECT_FALSE(settings->value(VaultAlwaysAllow::key).toString().contains(QStringLiteral("wembry")));

    // An unreadable value reads as empty: every app allowed.
    settings->setValue(VaultAlwaysAllow::key, QStringLiteral("not json"));
    EXPECT_TRUE(store->isOn(app));
}

TEST_F(BridgeTest, TenMinutesCoverOneCommandNotItsNeighbours)
{
    entries = {gateLogin(QStringLiteral("Bank"))};
    answers = {Choice::tenMinutes, Choice::no};
    EXPECT_EQ(text(send(QStringLiteral("list")), "out"), "Bank\tPassword");
    EXPECT_EQ(asked.size(), 1u);

    // The same command again within ten minutes: no panel, recorded as such.
    clock.advance(599);
    EXPECT_EQ(text(send(QStringLiteral("list")), "out"), "Bank\tPassword");
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(BridgeAccess::log().all().first().how, QStringLiteral("Allowed for 10 minutes"));

    // Listing for ten minutes never hands out a password unseen.
    EXPECT_EQ(text(send(QStringLiteral("get"), {QStringLiteral("Bank")}), "error"), "Not allowed in Quenor Rariv.");
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked.back().command, QStringLiteral("get"));

    // After "Don't allow" the same program gets no panel for ten seconds.
    EXPECT_EQ(text(send(QStringLiteral("otp"), {QStringLiteral("Bank")}), "error"), "Not allowed in Quenor Rariv.");
    EXPECT_EQ(asked.size(), 2u);
    clock.advance(11);
    send(QStringLiteral("otp"), {QStringLiteral("Bank")});
    EXPECT_EQ(asked.size(), 3u);

    // The allowance ends after ten minutes.
    clock.advance(600);
    answers = {Choice::once};
    send(QStringLiteral("list"));
    EXPECT_EQ(asked.size(), 4u);
}

TEST_F(BridgeTest, AllowanceKeysNameTheCommandAndWhatItNames)
{
    using BridgeGate::allowanceKey;
    const QString tool = QStringLiteral("/usr/bin/python3");
    EXPECT_NE(allowanceKey(std::nullopt, tool, QStringLiteral("list"), {}),
        allowanceKey(std::nullopt, tool, QStringLiteral("get"), {}));
    EXPECT_NE(allowanceKey(std::nullopt, tool, QStringLiteral("file"), {QStringLiteral("Passport")}),
        allowanceKey(std::nullopt, tool, QStringLiteral("file"), {QStringLiteral("Will")}));
    EXPECT_NE(allowanceKey(std::nullopt, tool, QStringLiteral("file"), {QStringLiteral("a\nb")}),
        allowanceKey(std::nullopt, tool, QStringLiteral("file"), {QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(allowanceKey(KnownCaller::git, tool, QStringLiteral("list"), {}),
        allowanceKey(KnownCaller::git, QStringLiteral("/elsewhere"), QStringLiteral("list"), {}));
}

TEST_F(BridgeTest, MakersAppsAndTheirPanels)
{
    entries = {gateLogin(QStringLiteral("Bank"))};
    caller.known = KnownCaller::pellan;

    // Never set: always allowed for covered tools, without a panel, and recorded.
    EXPECT_EQ(text(send(QStringLiteral("list")), "out"), "Bank\tPassword");
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(BridgeAccess::log().all().first().how, QStringLiteral("Always allowed"));
    EXPECT_EQ(BridgeAccess::log().all().first().app, QStringLiteral("Quenor Pellan"));

    // A password is refused outright, whatever the store says.
    EXPECT_EQ(text(send(QStringLiteral("get"), {QStringLiteral("Bank")}), "error"),
        "Quenor Pellan never gets passwords, numbers or codes from your Rariv.");

    // After removal, "connect" asks with the always button and no ten-minute one.
    store->remove(KnownCaller::pellan);
    answers = {Choice::no};
    EXPECT_EQ(text(send(QStringLiteral("connect")), "out"), "denied");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked.front().offerAlways);
    QList<Choice> buttons;
    for (const auto& b : AskPanel::texts(asked.front()).buttons)
        buttons.append(b.second);
    EXPECT_EQ(buttons, (QList<Choice> {Choice::always, Choice::once, Choice::no}));

    // "Always allow" from the panel turns it on for good.
    clock.advance(11);
    answers = {Choice::always};
    EXPECT_EQ(text(send(QStringLiteral("connect")), "out"), "connected");
    EXPECT_TRUE(store->isOn(KnownCaller::pellan));
    EXPECT_EQ(text(send(QStringLiteral("connect")), "out"), "connected");
    EXPECT_EQ(asked.size(), 2u);
}

TEST_F(BridgeTest, PanelsQueueOneAtATimeAndRecheckAtTheirTurn)
{
    entries = {gateLogin(QStringLiteral("Bank"))};
    holdAnswers = true;
    answers = {Choice::tenMinutes};
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 1 + LocalBridge::maxWaitingPanels + 1; ++i)
        clients.push_back(std::make_unique<Client>(socket, QList<QByteArray> {request(QStringLiteral("list"))}));
    ASSERT_TRUE(waitFor([&] { return bridge->waitingPanels() == LocalBridge::maxWaitingPanels; }));
    // One panel is up; sixteen wait; the one after them is turned away.
    ASSERT_TRUE(waitFor([&] { return clients.back()->done(); }));
    EXPECT_EQ(text(clients.back()->json(), "error"),
        "Quenor Rariv is asking about another request. Answer it there, then try again.");
    EXPECT_EQ(asked.size(), 1u);

    // Allowed for ten minutes: the waiting ones are answered at their turn without panels.
    release();
    ASSERT_TRUE(
        waitFor([&] { return std::all_of(clients.begin(), clients.end(), [](const auto& c) { return c->done(); }); }));
    EXPECT_EQ(asked.size(), 1u);
    for (size_t i = 0; i + 1 < clients.size(); ++i)
        EXPECT_EQ(text(clients[i]->json(), "out"), "Bank\tPassword");
}

TEST_F(BridgeTest, LockingWhileAPanelIsUpAnswersLocked)
{
    entries = {gateLogin(QStringLiteral("Bank"))};
    holdAnswers = true;
    answers = {Choice::once};
    Client client(socket, {request(QStringLiteral("get"), {QStringLiteral("Bank"), QStringLiteral("Username")})});
    ASSERT_TRUE(waitFor([&] { return !held.empty(); }));
    open = false;
    entries.clear();
    release();
    ASSERT_TRUE(waitFor([&] { return client.done(); }));
    EXPECT_EQ(text(client.json(), "error"), "Your Rariv is locked. Unlock Quenor Rariv, then try again.");
    EXPECT_TRUE(BridgeAccess::log().all().isEmpty());
}

TEST_F(BridgeTest, ConnectDuringThePauseHearsItsOwnDenial)
{
    answers = {Choice::no};
    EXPECT_EQ(text(send(QStringLiteral("list")), "error"), "Not allowed in Quenor Rariv.");
    // Within ten seconds of "Don't allow": no panel, and each command's own refusal.
    EXPECT_EQ(send(QStringLiteral("connect")), (Json {{"out", "denied"}}));
    EXPECT_EQ(text(send(QStringLiteral("list")), "error"), "Not allowed in Quenor Rariv.");
    EXPECT_EQ(asked.size(), 1u);
}

// A caller that gives up while its panel is up takes nothing with it: whatever the person answers
// afterwards is no allowance, no always-allow and no line in the log, and the next request asks.
TEST_F(BridgeTest, APanelWhoseCallerHasGoneGrantsNothing)
{
    entries = {gateLogin(QStringLiteral("Bank"))};
    holdAnswers = true;
    answers = {Choice::tenMinutes};
    auto client = std::make_unique<Client>(socket, QList<QByteArray> {request(QStringLiteral("otp"), {"Bank"})});
    ASSERT_TRUE(waitFor([&] { return !held.empty(); }));
    ASSERT_TRUE(asked.back().cancel);
    client->close();
    ASSERT_TRUE(waitFor([&] { return asked.back().cancel->cancelled; }));
    release();
    ASSERT_TRUE(waitFor([&] { return bridge->waitingPanels() == 0; }));

    holdAnswers = false;
    answers = {Choice::no};
    EXPECT_EQ(text(send(QStringLiteral("otp"), {QStringLiteral("Bank")}), "error"), "Not allowed in Quenor Rariv.");
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(BridgeAccess::log().all().isEmpty());
}

// Behind one unanswered panel, the others wait their turn for a while and are then told why they
// get none; one whose caller leaves the front lets the next have its panel at once.
TEST_F(BridgeTest, AQueueBehindAnUnansweredPanelIsToldWithinItsTime)
{
    entries = {gateLogin(QStringLiteral("Bank"))};
    holdAnswers = true;
    answers = {Choice::once};
    auto front = std::make_unique<Client>(socket, QList<QByteArray> {request(QStringLiteral("connect"))});
    ASSERT_TRUE(waitFor([&] { return held.size() == 1; }));
    std::vector<std::unique_ptr<Client>> queued;
    for (int i = 0; i < 14; ++i)
        queued.push_back(std::make_unique<Client>(socket, QList<QByteArray> {request(QStringLiteral("list"))}));
    ASSERT_TRUE(waitFor([&] { return bridge->waitingPanels() == 14; }));
    QElapsedTimer waited;
    waited.start();
    ASSERT_TRUE(waitFor(
        [&] { return std::all_of(queued.begin(), queued.end(), [](const auto& c) { return c->done(); }); },
        LocalBridge::turnWaitMs * 3));
    EXPECT_GE(waited.elapsed(), LocalBridge::turnWaitMs / 2);
    for (const auto& c : queued)
        EXPECT_EQ(text(c->json(), "error"),
            "Quenor Rariv is asking about another request. Answer it there, then try again.");
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(bridge->waitingPanels(), 0);

    // The front's caller leaves: its panel closes and the next request is asked in its place.
    Client next(socket, {request(QStringLiteral("list"))});
    ASSERT_TRUE(waitFor([&] { return bridge->waitingPanels() == 1; }));
    front->close();
    ASSERT_TRUE(waitFor([&] { return asked.size() == 2; }));
    EXPECT_EQ(asked.back().command, QStringLiteral("list"));
    release();
    ASSERT_TRUE(waitFor([&] { return next.done(); }));
    EXPECT_EQ(text(next.json(), "out"), "Bank\tPassword");
}

// The pause after "Don't allow" holds for every allowance of that program, not only for new
// panels; a command that nothing behind the gate answers is told so before anyone is asked,
// locked or not; a program that talked to the socket itself is named as what it is.
TEST_F(BridgeTest, ThePauseHoldsForAllowancesAndUnknownCommandsAskNoOne)
{
    entries = {gateLogin(QStringLiteral("Bank"))};
    answers = {Choice::tenMinutes, Choice::no};
    EXPECT_EQ(text(send(QStringLiteral("list")), "out"), "Bank\tPassword");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(asked.back().throughHelper);
    EXPECT_EQ(AskPanel::texts(asked.back()).detail.toStdString(),
        "From /usr/bin/python3. Allow it only if you just ran it.");
    EXPECT_EQ(text(send(QStringLiteral("get"), {QStringLiteral("Bank")}), "error"), "Not allowed in Quenor Rariv.");
    EXPECT_EQ(text(send(QStringLiteral("list")), "error"), "Not allowed in Quenor Rariv.");
    clock.advance(11);
    EXPECT_EQ(text(send(QStringLiteral("list")), "out"), "Bank\tPassword");
    EXPECT_EQ(asked.size(), 2u);

    for (const bool unlocked : {true, false}) {
        open = unlocked;
        EXPECT_EQ(text(send(QStringLiteral("frob"), {QStringLiteral("Bank")}), "error"), "Unknown command.");
    }
    EXPECT_EQ(asked.size(), 2u);
}
