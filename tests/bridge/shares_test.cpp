// Shares for the maker's apps through the real bridge: a maker's app asks over the socket, Ada's
// session on the real test store shares with Bob (who has an account) or makes a link for Carol
// (who has none), the clock is the test's, and the person presses the real panel's buttons.
#include "SessionFixture.h"

#include "bridge/commands/BridgeShares.h"
#include "design/messages/QNAlert.h"
#include "design/windows/OffScreen.h"
#include "support/Pictures.h"

#include <QRegularExpression>

namespace {

using namespace bridgetest;
using test::waitFor;

// Requests go out under one known app name, and the share hooks point back at this object's
// session, clock, window and list. A test uses quick() when only the reply's error matters, and
// ask() when a panel has to be pressed before the reply can come: ask(), waitingAlert(), answer(),
// then finish().
class SharesTest : public SessionBridgeTest {
protected:
    void SetUp() override
    {
        // The base goes first, because the lines below use its accounts, session, clock and
        // caller.
        SessionBridgeTest::SetUp();
        bob.emplace(test::signUp(*accounts, QStringLiteral("bob@example.org"), QStringLiteral("second light 7!")));
        notes = save(VaultRecord(VaultRecord::Kind::note, QStringLiteral("Door codes")));
        caller.known = KnownCaller::ostrim;
        ShareHooks hooks;
        // The session is looked up again on each call instead of being captured as a pointer. The
        // lambdas hold this, so the hooks have to be removed before the fixture goes away.
        hooks.session = [this] { return session.get(); };
        hooks.clock = clock;
        hooks.window = [this] { return &window; };
        // Keeps each made link with the item it belongs to, so that a test can compare both with
        // the reply.
        hooks.remember = [this](const QString& link, const QUuid& item) { remembered.append({link, item}); };
        BridgeShares::install(hooks);
        OffScreen::setOn(true);
    }

    void TearDown() override
    {
        // Undone in the reverse order of SetUp. The hooks go before the base is torn down, since
        // they still reach into its session.
        OffScreen::setOn(false);
        BridgeShares::remove();
        SessionBridgeTest::TearDown();
    }

    // Only starts the request. Waiting for the reply here would hang, as it comes after the panel
    // is answered, and the panel is answered by the same test.
    std::unique_ptr<Client> ask(const QStringList& args)
    {
        return start(QStringLiteral("share"), args);
    }
    // The texts stand in the order that answer() counts in: firstButton is the first title,
    // firstButton + 1 the second.
    QStringList titles(QNAlertDialog* panel)
    {
        QStringList out;
        for (QNButton* b : panel->buttons())
            out.append(b->text());
        return out;
    }
    std::string quick(const QString& item, const QString& address) { return text(send(QStringLiteral("share"), {item, address}), "error"); }

    // Optional because signing up needs the base's accounts, which are used only once SetUp runs.
    std::optional<test::Signup> bob;
    VaultEntry notes;
    QWidget window;
    QList<std::pair<QString, QUuid>> remembered;
};

// The replies are compared to the letter, so a change of wording in the command has to be made
// here too.
const std::string rateText = "That's a lot of shares in a few minutes. Try again in a little while.";
const std::string badAddress = "That isn't an email address.";

TEST_F(SharesTest, FiveAcceptedRequestsInTenMinutesPerShownName)
{
    // This request and the next come from the app chosen in SetUp, which has a count of its own,
    // so they take no place from the four callers below.
    EXPECT_EQ(quick(QStringLiteral("Door codes"), QString()), badAddress);
    EXPECT_EQ(text(send(QStringLiteral("share"), {QStringLiteral("Door codes")}), "error"), "Say what to share and with whom.");
    // The code app and both git tools show one name, and so share one count; failed requests count.
    const KnownCaller drisks[] = {KnownCaller::drisk, KnownCaller::git, KnownCaller::gitRemote, KnownCaller::drisk};
    for (const KnownCaller app : drisks) {
        caller.known = app;
        clock.advance(10);
        // Accepted at 10, 20, 30 and 40 seconds. A bad address still uses up a place.
        EXPECT_EQ(quick(QStringLiteral("Door codes"), QStringLiteral("no address")), badAddress);
    }
    caller.known = KnownCaller::git;
    // The fifth place, also at 40 seconds: a title that isn't found counts as well. The request
    // after it names a real item and a real person, so only the count can refuse it.
    EXPECT_EQ(quick(QStringLiteral("Nothing like it"), QStringLiteral("bob@example.org")), "Nothing called that in your Rariv.");
    EXPECT_EQ(quick(QStringLiteral("Door codes"), QStringLiteral("bob@example.org")), rateText);
    caller.known = KnownCaller::ostrim; // another app has its own count
    // 243 letters and the 12 characters of "@example.org" make 255, which is refused although the
    // address has the usual form.
    EXPECT_EQ(quick(QStringLiteral("Door codes"), QString(255 - 12, QLatin1Char('a')) + QStringLiteral("@example.org")),
        badAddress);
    // Once the oldest of the five is ten minutes old, the next one passes again.
    caller.known = KnownCaller::drisk;
    // The clock goes from 40 to 610 seconds, so the request made at 10 seconds is exactly 600
    // seconds old and gives up its place.
    clock.advance(570);
    EXPECT_EQ(quick(QStringLiteral("Door codes"), QStringLiteral("x")), badAddress);
    // The request just before took the freed place: those from 20, 30, 40, 40 and 610 seconds are
    // five again.
    EXPECT_EQ(quick(QStringLiteral("Door codes"), QStringLiteral("x")), rateText);

    // Other programs cannot ask at all.
    caller.known.reset();
    // Item and address are both good here, so the refusal rests on the caller alone.
    EXPECT_EQ(quick(QStringLiteral("Door codes"), QStringLiteral("bob@example.org")), "Only Quenor apps can ask Rariv to share.");
}

TEST_F(SharesTest, SharesWithAPersonAfterThePanelAndOnlyOnePanelAtATime)
{
    // With this second note "Door" fits two titles and is refused, while "door codes" below is the
    // full title of just one, whatever its case.
    save(VaultRecord(VaultRecord::Kind::note, QStringLiteral("Door codes 2")));
    EXPECT_EQ(quick(QStringLiteral("Door"), QStringLiteral("bob@example.org")),
        "More than one item is called that. Say its full title.");

    // The address comes with a tab, spaces and capitals. The panel has to show it trimmed and in
    // lower case, so that the person reads the address that is really used.
    auto client = ask({QStringLiteral("door codes"), QStringLiteral(" \tBob@Example.ORG  ")});
    QNAlertDialog* panel = waitingAlert();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->title(), QStringLiteral("Quenor Ostrim wants to share “Door codes” with bob@example.org"));
    // Taken from Bob's own account and not from the panel, so the test compares the two sides as
    // Ada and Bob would.
    const QString words = bob->account->safetyWords().join(QStringLiteral(" · "));
    EXPECT_EQ(panel->detail(), QStringLiteral("It arrives locked to them, never by email. Their safety words: ") + words
            + QStringLiteral(". If you can, check the words match on their screen."));
    EXPECT_EQ(titles(panel), (QStringList {QStringLiteral("Share"), QStringLiteral("Share once"), QStringLiteral("Don't share")}));
    // Escape belongs to "Don't share", so closing the panel from the keyboard can't share
    // anything.
    EXPECT_EQ(panel->buttonForKey(QKeySequence(Qt::Key_Escape)), panel->buttons().last());

    // While it waits, every other request is refused, and none of them counts.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(quick(QStringLiteral("Door codes"), QStringLiteral("bob@example.org")),
            "Rariv is already asking you about a share. Answer that one first.");
    panel->answer(QNAlertDialog::firstButton + 1);
    const Json reply = finish(*client);
    EXPECT_EQ(text(reply, "out"), "shared-once") << reply.dump();
    // A single line: neither the ambiguous title nor the six requests refused during the wait left
    // one.
    ASSERT_EQ(BridgeAccess::log().all().size(), 1);
    EXPECT_EQ(BridgeAccess::log().all().first(),
        (VaultActivity {clock.since2001(), QStringLiteral("Quenor Ostrim"),
            QStringLiteral("Shared once with bob@example.org"), QStringLiteral("Door codes"),
            QStringLiteral("You chose Share once")}));
    // Looks from Bob's side, to see that the share really arrived and arrived as a one-time share.
    const auto once = test::runTask(bob->account->shares()).once;
    ASSERT_EQ(once.size(), 1);

    // Counted so far: the ambiguous name and the panel's request; the refused ones were not.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(quick(QStringLiteral("Door codes"), QStringLiteral("x")), badAddress);
    // Two places were taken before and two went to the bad addresses, so this is the fifth and
    // still gets its panel. Declining doesn't give the place back, as the last request of the test
    // shows.
    auto declined = ask({QStringLiteral("Door codes"), QStringLiteral("bob@example.org")});
    panel = waitingAlert();
    ASSERT_TRUE(panel);
    panel->answer(QNAlertDialog::firstButton + 2);
    EXPECT_EQ(text(finish(*declined), "error"), "You chose not to share it.");
    EXPECT_EQ(quick(QStringLiteral("Door codes"), QStringLiteral("x")), rateText);
}

TEST_F(SharesTest, FilesGoOnlyToAPersonAndALockMeanwhileSharesNothing)
{
    save(VaultRecord(VaultRecord::Kind::file, QStringLiteral("Lease.pdf")));
    EXPECT_EQ(quick(QStringLiteral("Lease.pdf"), QStringLiteral("carol@example.org")),
        "carol@example.org doesn't have a Rariv, and files can only be shared to a Rariv.");
    // No sheet was put up at all: the refusal came before anyone was asked.
    EXPECT_FALSE(OffScreen::lastSheet());

    // A file offers no "Share once": the second button means "Don't share".
    auto file = ask({QStringLiteral("Lease.pdf"), QStringLiteral("bob@example.org")});
    QNAlertDialog* panel = waitingAlert();
    ASSERT_TRUE(panel);
    EXPECT_EQ(titles(panel), (QStringList {QStringLiteral("Share"), QStringLiteral("Don't share")}));
    panel->answer(QNAlertDialog::firstButton + 1);
    EXPECT_EQ(text(finish(*file), "error"), "You chose not to share it.");

    auto locked = ask({QStringLiteral("Door codes"), QStringLiteral("bob@example.org")});
    panel = waitingAlert();
    ASSERT_TRUE(panel);
    // The lock falls between the panel and the press. The button pressed is "Share", so the
    // command has to look at the session again after the answer instead of relying on the state it
    // had when it asked.
    session->lock();
    panel->answer(QNAlertDialog::firstButton);
    EXPECT_EQ(text(finish(*locked), "error"), "Your Rariv locked, so nothing was shared.");
    EXPECT_TRUE(test::runTask(bob->account->shares()).incoming.isEmpty());
    // Holds for the whole test: the refused file, the declined file and the share stopped by the
    // lock all leave the log empty.
    EXPECT_TRUE(BridgeAccess::log().all().isEmpty());
}

TEST_F(SharesTest, ALinkForSomeoneWithoutAnAccountWithAPinOnlyRarivShows)
{
    auto client = ask({QStringLiteral("Door codes"), QStringLiteral("carol@example.org")});
    QNAlertDialog* panel = waitingAlert();
    ASSERT_TRUE(panel);
    // Without an account there is no plain "Share" to offer, only the link.
    EXPECT_EQ(titles(panel), (QStringList {QStringLiteral("Make a one-time link"), QStringLiteral("Don't share")}));
    EXPECT_TRUE(panel->detail().startsWith(QStringLiteral("carol@example.org doesn't have a Rariv.")));
    panel->answer(QNAlertDialog::firstButton);
    const Json reply = finish(*client);
    ASSERT_EQ(text(reply, "out"), "link") << reply.dump();
    const QUrl link(QString::fromStdString(text(reply, "url")));
    ASSERT_EQ(remembered.size(), 1);
    // What is remembered is the last part of the link's path, not the whole address: from "/a/b"
    // the section at -1 is "b".
    EXPECT_EQ(remembered.first().first, link.path().section(QLatin1Char('/'), -1));
    EXPECT_EQ(remembered.first().second, notes.id);

    // The reply has been read by now, so it doesn't wait for the person to close the PIN.
    QNAlertDialog* pin = waitingAlert();
    ASSERT_TRUE(pin);
    // Anchored at both ends, so the title holds nothing else. The captured digits are then
    // searched for in the reply and in the log.
    const QRegularExpressionMatch shown
        = QRegularExpression(QStringLiteral("^The PIN for carol@example.org is (\\d+)$")).match(pin->title());
    ASSERT_TRUE(shown.hasMatch()) << pin->title().toStdString();
    const QString digits = shown.captured(1);
    EXPECT_EQ(digits.size(), 6);
    // The whole reply is searched, the link included: an app that got the link must not get the
    // PIN with it.
    EXPECT_EQ(QString::fromStdString(reply.dump()).indexOf(digits), -1);
    ASSERT_EQ(BridgeAccess::log().all().size(), 1);
    const VaultActivity line = BridgeAccess::log().all().first();
    EXPECT_EQ(line.what, QStringLiteral("Made a one-time link for carol@example.org"));
    EXPECT_EQ(line.how, QStringLiteral("You chose the link"));
    // Checks the encoded form of the line, which is broader than the two fields compared above.
    EXPECT_EQ(QString::fromUtf8(VaultActivity::encode({line})).indexOf(digits), -1);
}

TEST(SharePictures, ThePanelAndThePin)
{
    test::inEachLanguageAndLook([&](bool arabic, QNLook look, const QString& suffix) {
        // Built anew in each round, after the language is set. A list of words gives the panel for
        // a person with an account, and nullopt the one that offers a link.
        const QList<std::pair<QString, QNAlertDialog*>> alerts {
            {QStringLiteral("share-panel"),
                BridgeShares::makePanel(QStringLiteral("Quenor Ostrim"), QStringLiteral("Door codes"),
                    QStringLiteral("bob@example.org"),
                    QStringList {QStringLiteral("amber"), QStringLiteral("river"), QStringLiteral("stone"),
                        QStringLiteral("lantern")},
                    false)},
            {QStringLiteral("share-link"),
                BridgeShares::makePanel(QStringLiteral("Quenor Ostrim"), QStringLiteral("Door codes"),
                    QStringLiteral("carol@example.org"), std::nullopt, false)},
            {QStringLiteral("share-pin"),
                BridgeShares::makePinAlert(
                    QStringLiteral("carol@example.org"), QStringLiteral("407193"), QStringLiteral("Quenor Ostrim"))},
        };
        // The safety words are joined as the language joins a list.
        const QString detail = alerts.first().second->detail();
        // In Arabic each word sits between its own isolate marks (U+2068 and U+2069), with the
        // Arabic comma between them, so Latin words keep their order in right-to-left text.
        EXPECT_TRUE(arabic ? detail.contains(QStringLiteral("\u2069، \u2068")) && !detail.contains(QStringLiteral(" · "))
                           : detail.contains(QStringLiteral("amber · river · stone · lantern")))
            << detail.toStdString();
        for (const auto& [name, alert] : alerts) {
            alert->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
            QN::setLook(alert, look);
            alert->show();
            test::picture(alert, name + suffix);
            // Nothing else owns these alerts, so each one goes as soon as its picture is taken.
            delete alert;
        }
    });
}

} // namespace
