// Card filling through the real bridge: qv, speaking for a browser, asks over the socket; a
// session on the real test store holds the cards; the person is played by a scripted presence
// check and by pressing the real alerts' buttons.
#include "SessionFixture.h"

#include "app/unlock/PresenceCheck.h"
#include "bridge/commands/CardFill.h"
#include "design/messages/QNAlert.h"
#include "design/windows/OffScreen.h"
#include "support/Pictures.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

using namespace bridgetest;
using test::waitFor;

// Builds a card with a fixed name and security code, which turn up again in the filled answers the
// tests expect. Number and code are marked secret.
VaultRecord card(const QString& title, const QString& number, const QString& expires, QList<VaultCardUse> uses = {})
{
    VaultRecord record(VaultRecord::Kind::card, title,
        QList<VaultRecord::Field> {{QStringLiteral("Name on card"), QStringLiteral("Ada Lovelace")},
            {QStringLiteral("Card number"), number, true}, {QStringLiteral("Expires"), expires},
            {QStringLiteral("Security code"), QStringLiteral("737"), true}});
    // An empty list leaves uses unset, so a new card looks like one that was never used and not
    // like one with an empty history.
    if (!uses.isEmpty())
        record.uses = uses;
    return record;
}

// at is what uses are ordered by. refused is set just for a refused try and otherwise keeps its
// default.
VaultCardUse use(const QString& site, double at, bool refused = false)
{
    VaultCardUse made(site, std::nullopt, at);
    if (refused)
        made.refused = true;
    return made;
}

class CardFillTest : public SessionBridgeTest {
protected:
    // Builds on the open session: a space for saving cards directly, a presence check that says
    // yes once, and the hooks that join both to the card command. Alerts are kept off the screen,
    // so the tests can find them and press their buttons.
    void SetUp() override
    {
        SessionBridgeTest::SetUp();
        space.emplace(test::runTask(session->space()));
        caller.ownHelper = true;

        presence = std::make_shared<ScriptedPresenceCheck>(std::deque<bool> {true});
        CardFillHooks fill;
        // The hooks read session and presence when they are called, so a test may lock the session
        // or change the scripted answers after this.
        fill.session = [this] { return session.get(); };
        fill.presence = [this](QString reason) { return presence->confirm(std::move(reason)); };
        fill.used = [this](const QUuid& id) { used.append(id); };
        CardUseNote::install(fill);
        OffScreen::setOn(true);
    }

    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the card hooks have to go before the session they
        // point to.
        OffScreen::setOn(false);
        CardUseNote::remove();
        SessionBridgeTest::TearDown();
    }

    // Returns while the request is still open. The reply depends on an alert, so a call that
    // waited for it, as send does, would never reach the line that presses the button.
    std::unique_ptr<Client> ask(const QStringList& args)
    {
        return start(QStringLiteral("card"), args, QStringLiteral("Firefox"));
    }
    // Looks the card up again by id each time, because a fill writes to the stored record while
    // the entry a test holds stays as it was saved. A card that is gone gives an empty record.
    VaultRecord current(const VaultEntry& entry)
    {
        for (const VaultEntry& e : session->snapshot().entries)
            if (e.id == entry.id)
                return e.record;
        return {};
    }
    QList<VaultCardUse> uses(const VaultEntry& entry) { return current(entry).uses.value_or(QList<VaultCardUse>()); }

    std::optional<VaultSpace> space;
    std::shared_ptr<ScriptedPresenceCheck> presence;
    QList<QUuid> used;
};

// Each request here must end in an error before a window opens. The reasons come in turn: no
// usable card, no site, no browser, locked.
TEST_F(CardFillTest, RefusedBeforeAnyAlert)
{
    EXPECT_EQ(text(send(QStringLiteral("card"), {QStringLiteral("shop.example.com")}, QStringLiteral("Firefox")), "error"),
        "No bank cards in your Rariv yet. Add one in Quenor Rariv.");
    // Neither a card in the Trash nor one without digits in its number is offered.
    test::runTask(space->trash(save(card(QStringLiteral("Old"), QStringLiteral("4111 1111 1111 1111"), {}))));
    save(card(QStringLiteral("Blank"), QStringLiteral("none yet"), {}));
    // The cards were saved through the space directly; the refresh brings the session up to date,
    // so that the refusal is about the cards and not about an old list.
    test::runTask(session->refresh());
    EXPECT_EQ(text(send(QStringLiteral("card"), {QStringLiteral("shop.example.com")}, QStringLiteral("Firefox")), "error"),
        "No bank cards in your Rariv yet. Add one in Quenor Rariv.");

    // From here on there is a card to offer, so the errors that follow must come from the request
    // itself.
    save(card(QStringLiteral("Visa"), QStringLiteral("4111 1111 1111 1111"), QStringLiteral("7/27")));
    // No argument, an empty one, and a host without a registrable site all get the same answer.
    for (const QStringList& args : {QStringList(), QStringList {QString()}, QStringList {QStringLiteral("localhost")}})
        EXPECT_EQ(text(send(QStringLiteral("card"), args, QStringLiteral("Firefox")), "error"),
            "That page has no site to fill a card on.");
    // The browser shows the reply to the person: in Arabic it is Arabic.
    VaultL::setArabicForTesting(true);
    EXPECT_EQ(text(send(QStringLiteral("card"), {QStringLiteral("localhost")}, QStringLiteral("Firefox")), "error"),
        QStringLiteral("هذه الصفحة بلا موقع لملء بطاقة عليه.").toStdString());
    // Gives the language choice back; otherwise the English texts expected below would come out in
    // Arabic.
    VaultL::setArabicForTesting(std::nullopt);
    // Without a browser behind qv, nothing is filled.
    EXPECT_EQ(text(send(QStringLiteral("card"), {QStringLiteral("shop.example.com")}), "error"), "Not allowed.");

    session->lock();
    EXPECT_EQ(text(send(QStringLiteral("card"), {QStringLiteral("shop.example.com")}, QStringLiteral("Firefox")), "error"),
        "Your Rariv is still locked.");
    // Checked once at the end for all the refusals above: not one of them left an alert or a line
    // in the log.
    EXPECT_FALSE(qobject_cast<QNAlertDialog*>(OffScreen::lastSheet()));
    EXPECT_TRUE(BridgeAccess::log().all().isEmpty());
}

TEST_F(CardFillTest, FillsTheChosenCardAfterThePasswordCheckThenAsksWhatFor)
{
    // The work card was last used on this shop, but a newer use elsewhere came after it; the
    // travel card's newest use that went through was here (a refused try since does not count).
    save(card(QStringLiteral("Work"), QStringLiteral("5500-0000-0000-0004"), QStringLiteral("01/30"),
        {use(QStringLiteral("other.org"), 500), use(QStringLiteral("example.com"), 400)}));
    // The refused try at 600 is skipped, so Travel's latest use is the one at 300 on this site.
    // Work was here later, at 400, but its latest use, at 500, was elsewhere. Travel is therefore
    // the card chosen in advance.
    const VaultEntry travel = save(card(QStringLiteral("Travel"), QStringLiteral("4111 1111 1111 1234"),
        QStringLiteral("7/27"), {use(QStringLiteral("example.com"), 600, true), use(QStringLiteral("example.com"), 300)}));

    auto client = ask({QStringLiteral("WWW.Shop.Example.com"), QStringLiteral("Basket\nTotal: £1,234.50\nPay now")});
    QNAlertDialog* alert = waitingAlert();
    ASSERT_TRUE(alert);
    // The shop is its registrable site.
    EXPECT_EQ(alert->title(), QStringLiteral("Fill a card on example.com?"));
    // The amount is read from the page's text: the line "Total: £1,234.50" loses its comma and the
    // sign becomes GBP.
    EXPECT_EQ(alert->detail(),
        QStringLiteral("The checkout shows GBP 1234.50. Asked by Firefox. Rariv fills it after the password check."));
    auto* menu = alert->findChild<QComboBox*>(QStringLiteral("cardMenu"));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->size(), QSize(300, 28));
    ASSERT_EQ(menu->count(), 2);
    // A card is shown by its title and the last four digits, here 0004 from a number written with
    // dashes. Its place in the menu is left open; what matters is that it is there.
    EXPECT_GE(menu->findText(QStringLiteral("Work ·0004")), 0);
    EXPECT_EQ(menu->currentText(), QStringLiteral("Travel ·1234"));
    EXPECT_FALSE(client->done()); // nothing leaves before the person answers
    alert->answer(QNAlertDialog::firstButton);

    const Json reply = finish(*client);
    // Parsed without exceptions, so a reply that isn't JSON fails at the next line, which prints
    // it.
    const Json filled = Json::parse(text(reply, "out"), nullptr, false);
    ASSERT_TRUE(filled.is_object()) << reply.dump();
    // The number is stripped to its digits, and "7/27" is given three ways: a two-digit month, a
    // four-digit year and the short "07/27".
    EXPECT_EQ(filled, Json::parse(R"({"number":"4111111111111234","name":"Ada Lovelace","month":"07","year":"2027",
        "exp":"07/27","csc":"737"})"));
    EXPECT_EQ(presence->reasons, QStringList {QStringLiteral("Fill Travel on example.com")});
    EXPECT_EQ(used, QList<QUuid> {travel.id});
    ASSERT_EQ(BridgeAccess::log().all().size(), 1);
    const VaultActivity line = BridgeAccess::log().all().first();
    EXPECT_EQ(line.app, QStringLiteral("Browser"));
    EXPECT_EQ(line.what, QStringLiteral("card"));
    // The log's title stays unset; the card is named in the sentence of how instead.
    EXPECT_FALSE(line.title);
    EXPECT_EQ(line.how, QStringLiteral("Filled Travel after the password check"));

    // The question comes after the reply; the answer is kept on the use the fill saved.
    QNAlertDialog* question = waitingAlert();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->title(), QStringLiteral("What was it for?"));
    EXPECT_EQ(question->detail(), QStringLiteral("Travel · example.com · GBP 1234.50. Kept on the card, locked."));
    // The card had two uses, so the third is this fill. It is written after the reply has gone
    // out, hence the wait.
    ASSERT_TRUE(waitFor([&] { return uses(travel).size() == 3; }, 20000));
    // The newest use stands first in the list.
    const VaultCardUse fill = uses(travel).first();
    EXPECT_EQ(fill.site, QStringLiteral("example.com"));
    EXPECT_EQ(fill.amount, QStringLiteral("1234.50"));
    EXPECT_EQ(fill.currency, QStringLiteral("GBP"));
    EXPECT_FALSE(fill.refused);
    question->findChild<QLineEdit*>()->setText(QStringLiteral("  Desk lamp "));
    question->answer(QNAlertDialog::firstButton);
    ASSERT_TRUE(waitFor([&] { return uses(travel).first().note.has_value(); }, 20000));
    EXPECT_EQ(uses(travel).first().note, QStringLiteral("Desk lamp"));
    // The note was added to the use already there; a fourth use would mean that it had been saved
    // as a new one.
    EXPECT_EQ(uses(travel).size(), 3);
}

TEST_F(CardFillTest, CancelFillsNothingAndARefusedCheckLeavesARefusedUse)
{
    const VaultEntry visa = save(card(QStringLiteral("Visa"), QStringLiteral("4111 1111 1111 1111"), QString()));

    auto cancelled = ask({QStringLiteral("shop.example.com")});
    QNAlertDialog* alert = waitingAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->detail(), QStringLiteral("Asked by Firefox. Rariv fills it after the password check."));
    // The second button is the one that cancels.
    alert->answer(QNAlertDialog::firstButton + 1);
    EXPECT_EQ(text(finish(*cancelled), "error"), "Not filled.");
    // Cancelling ends the request before the password check, so the person is not asked for it.
    EXPECT_TRUE(presence->reasons.isEmpty());

    // The scripted yes from SetUp is still unused, because the cancelled request never asked. It
    // has to be replaced, or this fill would go through.
    presence->answers = {false};
    auto refused = ask({QStringLiteral("shop.example.com"), QStringLiteral("Total: 20 EUR")});
    QNAlertDialog* second = waitingAlert();
    ASSERT_TRUE(second);
    second->answer(QNAlertDialog::firstButton);
    EXPECT_EQ(text(finish(*refused), "error"), "Your Rariv password wasn't confirmed, so nothing was filled.");
    // One use in all: the refused check left it, and the cancelled request before it left none.
    ASSERT_TRUE(waitFor([&] { return uses(visa).size() == 1; }, 20000));
    EXPECT_EQ(uses(visa).first().refused, true);
    EXPECT_EQ(uses(visa).first().amount, QStringLiteral("20"));
    EXPECT_TRUE(BridgeAccess::log().all().isEmpty());
    EXPECT_TRUE(used.isEmpty());
}

// With the bridge's allow-all switch on, a card is filled without an alert, a password check or a
// browser's name, but the fill still goes into the log.
TEST_F(CardFillTest, UnderAllowAllTheFirstCardIsFilledWithoutAWindow)
{
    save(card(QStringLiteral("First"), QStringLiteral("4000 0000 0000 0002"), QStringLiteral("12 / 2031")));
    save(card(QStringLiteral("Second"), QStringLiteral("4111 1111 1111 1111"), QStringLiteral("7/27")));
    caller.ownHelper = false; // the demonstration run lets any program ask, without a browser
    const LocalBridge::Hooks hooks = bridge->hooks();
    bridge = std::make_unique<LocalBridge>(hooks);
    // The new bridge gets a name of its own, and send uses the changed name from here on, so the
    // request can't go to the bridge it replaces.
    socket += QStringLiteral("2");
    ASSERT_TRUE(bridge->listen(socket, true));
    const Json filled = Json::parse(text(send(QStringLiteral("card"), {QStringLiteral("shop.example.com")}), "out"));
    // Which card is first is decided by CardUseNote::cards, so the expected one is taken from
    // there and not assumed from the order of saving.
    const VaultEntry first = CardUseNote::cards(session->snapshot().entries).first();
    EXPECT_EQ(filled, Json::parse(CardUseNote::filled(first.record).toStdString()));
    EXPECT_FALSE(qobject_cast<QNAlertDialog*>(OffScreen::lastSheet()));
    EXPECT_TRUE(presence->reasons.isEmpty());
    EXPECT_EQ(BridgeAccess::log().all().size(), 1);
}

// Tests the rewriting of a card's values alone, without a bridge or session.
TEST(CardFillRules, ExpiryAndNumberAsTheExtensionTypesThem)
{
    // A part that can't be read becomes empty instead of failing: no expiry gives three empty
    // texts, and "03" gives the month with an open "03/".
    const struct {
        const char* expires;
        const char* month;
        const char* year;
        const char* exp;
    } cases[] = {
        {"7/27", "07", "2027", "07/27"},
        {"12 / 2031", "12", "2031", "12/31"},
        {"", "", "", ""},
        {"03", "03", "", "03/"},
        {"٠٧/٢٧", "07", "2027", "07/27"}, // Arabic-Indic digits read as the digits they are
    };
    for (const auto& c : cases) {
        // The number mixes Arabic-Indic and Latin digits, blanks and a dash, and has to come out
        // as the same sixteen digits in every row.
        VaultRecord record = card(QStringLiteral("Visa"), QStringLiteral("٤١١١ 1111-1111 1111"), QString::fromUtf8(c.expires));
        const Json filled = Json::parse(CardUseNote::filled(record).toStdString());
        EXPECT_EQ(filled["month"], c.month) << c.expires;
        EXPECT_EQ(filled["year"], c.year) << c.expires;
        EXPECT_EQ(filled["exp"], c.exp) << c.expires;
        EXPECT_EQ(filled["number"], "4111111111111111");
    }
}

// Draws the alert in each language and look for someone to look at; apart from that it checks
// nothing.
TEST(CardFillPictures, TheCardAlert)
{
    VaultEntry work;
    work.record = card(QStringLiteral("Work Mastercard"), QStringLiteral("5500 0000 0000 0004"), QStringLiteral("1/30"));
    VaultEntry travel;
    travel.record = card(QStringLiteral("Travel Visa"), QStringLiteral("4111 1111 1111 1234"), QStringLiteral("7/27"));
    test::inEachLanguageAndLook([&](bool arabic, QNLook look, const QString& suffix) {
        // Built anew in every round, so that its texts are made while that round's language is
        // set. The 1 picks the second card, Travel Visa, as the chosen one, and the unique_ptr
        // owns the alert that is returned.
        std::unique_ptr<QNAlertDialog> alert(CardUseNote::makeAlert({work, travel}, 1, QStringLiteral("shop.example.com"),
            VaultCardUses::PageTotal {QStringLiteral("1234.50"), QStringLiteral("GBP")}, QStringLiteral("Firefox")));
        // Direction and look are both set before the alert is shown, so the picture is taken with
        // them in place.
        alert->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        QN::setLook(alert.get(), look);
        alert->show();
        test::picture(alert.get(), QStringLiteral("card-fill") + suffix);
    });
}

} // namespace
