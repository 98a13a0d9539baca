// The agent family's values: actions and their fingerprints, approval passes and the code inbox,
// each over a clock the test sets.
#include "bridge/commands/agent/VaultApprovals.h"
#include "bridge/commands/agent/VaultCodeInbox.h"
#include "core/sites/VaultDomains.h"
#include "text/VaultL.h"

#include <gtest/gtest.h>

namespace {

using Purpose = VaultAction::Purpose;
using ActionProblem = VaultAction::Problem;

// Loads the bundled domain list once, before the first test of the suite. Sites are cut down by
// that list, so shop.example.co.uk becomes example.co.uk while alice.github.io stays whole. A test
// that builds an action or a wait belongs on this fixture.
class Agent : public ::testing::Test {
protected:
    static void SetUpTestSuite() { VaultDomains::load(QString::fromLatin1(VaultDomains::bundledList)); }
};

// Turns the thrown problem into a value, so a table can compare it; an empty result means the JSON
// was accepted. Only ActionProblem is caught, so anything else thrown still fails the test.
std::optional<ActionProblem> problemOf(const QString& json)
{
    try {
        VaultAction::fromJson(json);
    } catch (const ActionProblem& problem) {
        return problem;
    }
    return std::nullopt;
}

// For JSON that is expected to be good: a problem is left to escape, and the test fails there
// instead of going on with half an action.
VaultAction action(const QString& json)
{
    return VaultAction::fromJson(json);
}

// Deliberately untidy input: a subdomain and a path on the site, and a currency in small letters,
// so the checks can tell cleaning from plain copying.
const QString payment
    = QStringLiteral(R"({"purpose":"payment","site":"shop.example.co.uk/pay","amount":"999.50","currency":"gbp","payee":"ACME"})");

TEST_F(Agent, ActionIsReadCleanedAndAsked)
{
    const VaultAction paid = action(payment);
    EXPECT_EQ(paid.site, QStringLiteral("example.co.uk"));
    EXPECT_EQ(paid.amount, QStringLiteral("999.50"));
    EXPECT_EQ(paid.currency, QStringLiteral("GBP"));
    EXPECT_EQ(paid.question(), QStringLiteral("Pay 999.50 GBP to ACME?"));
    EXPECT_EQ(paid.details(), QStringList {QStringLiteral("Site: example.co.uk")});

    // A comma only groups digits and is dropped; it is no decimal mark. So 6,99 reads as 699, and
    // the question shows the user that larger sum.
    EXPECT_EQ(action(QStringLiteral(R"({"purpose":"payment","site":"a.com","amount":"6,99","currency":"EUR","payee":"x"})")).amount,
        QStringLiteral("699"));
    // The amount may also be a bare JSON number, and it must come back as the same text, 64.99,
    // with no stray digits from floating point.
    EXPECT_EQ(action(QStringLiteral(R"({"purpose":"payment","site":"a.com","amount":64.99,"currency":"EUR","payee":"x"})")).amount,
        QStringLiteral("64.99"));
    // The \n is a JSON escape, so the parsed note holds a real line break. It must become a space,
    // or a note could add lines of its own to the details. The account keeps its space here,
    // though the fingerprint ignores it.
    const VaultAction noted = action(QStringLiteral(
        R"({"purpose":"new-payee","site":"https://www.bank.example.com/x","payee":"Sam","account":"12 34","note":"rent\nfor May"})"));
    EXPECT_EQ(noted.question(), QStringLiteral("Add Sam as someone to pay?"));
    EXPECT_EQ(noted.details(),
        (QStringList {QStringLiteral("Site: example.com"), QStringLiteral("Account: 12 34"),
            QStringLiteral("Why, as the assistant puts it: “rent for May”")}));
    EXPECT_EQ(action(QStringLiteral(R"({"purpose":"card-use","site":"shop.com","amount":"5","currency":"usd","payee":"Cafe"})")).question(),
        QStringLiteral("Use a card for 5 USD at Cafe?"));
    EXPECT_EQ(action(QStringLiteral(R"({"purpose":"change","site":"bank.com"})")).question(),
        QStringLiteral("Change a setting at bank.com?"));
    EXPECT_EQ(action(QStringLiteral(R"({"purpose":"sign-in","site":"bank.com"})")).question(),
        QStringLiteral("Sign in to bank.com?"));

    // The override outlives this test unless it is cleared, so the last line puts it back. The
    // checks between are EXPECT, not ASSERT, because a failed ASSERT would return early and leave
    // later tests in Arabic. 0x061F is the Arabic question mark.
    VaultL::setArabicForTesting(true);
    EXPECT_TRUE(action(payment).question().startsWith(QStringLiteral("دفع ")));
    EXPECT_TRUE(action(payment).question().endsWith(QChar(0x061F)));
    VaultL::setArabicForTesting(std::nullopt);
}

TEST_F(Agent, ActionProblemsComeInOrder)
{
    // Several rows have more than one fault and so fix the order of checks. The payment with
    // amount 1234567890 also lacks a currency and payee, yet reports badAmount; GBPX is reported
    // before the absent payee; and a payment with neither amount nor currency asks for the amount.
    // An amount or currency is checked even for a sign-in, which needs neither.
    const struct {
        const char* json;
        ActionProblem problem;
        // Null where only the kind of problem is checked, usually because an earlier row already
        // covers the wording.
        const char* text;
    } cases[] = {
        {R"([1,2])", ActionProblem(ActionProblem::Case::notUnderstood), "That action wasn't understood."},
        {R"({"purpose":"Payment","site":"a.com"})", ActionProblem(ActionProblem::Case::unknownPurpose),
            "Say what it's for: sign-in, new-payee, payment, card-use or change."},
        {R"({"site":"a.com"})", ActionProblem(ActionProblem::Case::unknownPurpose), nullptr},
        {R"({"purpose":"change","site":"   "})", ActionProblem(ActionProblem::Case::noSite), "Say which site."},
        {R"({"purpose":"change"})", ActionProblem(ActionProblem::Case::noSite), nullptr},
        {R"({"purpose":"change","site":"not a host"})", ActionProblem(ActionProblem::Case::noSite), nullptr},
        {R"({"purpose":"sign-in","site":"a.com","amount":"64.999"})", ActionProblem(ActionProblem::Case::badAmount),
            "The amount must be a number, like 64.99."},
        {R"({"purpose":"payment","site":"a.com","amount":"1234567890"})", ActionProblem(ActionProblem::Case::badAmount), nullptr},
        {R"({"purpose":"payment","site":"a.com","amount":"1 234"})", ActionProblem(ActionProblem::Case::badAmount), nullptr},
        {R"({"purpose":"sign-in","site":"a.com","currency":"GB"})", ActionProblem(ActionProblem::Case::badCurrency),
            "The currency must be three letters, like GBP."},
        {R"({"purpose":"payment","site":"a.com","amount":"1","currency":"GBPX"})", ActionProblem(ActionProblem::Case::badCurrency), nullptr},
        {R"({"purpose":"card-use","site":"a.com","amount":"1","currency":"GBP"})", ActionProblem::missing(QStringLiteral("shop")),
            "Say the shop."},
        {R"({"purpose":"payment","site":"a.com","amount":"1","currency":"GBP"})", ActionProblem::missing(QStringLiteral("payee")),
            "Say the payee."},
        {R"({"purpose":"payment","site":"a.com","payee":"x"})", ActionProblem::missing(QStringLiteral("amount")), nullptr},
        {R"({"purpose":"new-payee","site":"a.com","payee":"Sam"})", ActionProblem::missing(QStringLiteral("account")),
            "Say the account."},
    };
    for (const auto& c : cases) {
        const std::optional<ActionProblem> got = problemOf(QString::fromUtf8(c.json));
        // ASSERT, because the next lines read through the optional, which is undefined when it is
        // empty. The JSON is printed to tell which row failed.
        ASSERT_TRUE(got) << c.json;
        EXPECT_EQ(*got, c.problem) << c.json;
        if (c.text) {
            EXPECT_EQ(got->description(), QString::fromUtf8(c.text));
        }
    }
    // A new payee needs no amount or currency.
    EXPECT_FALSE(problemOf(QStringLiteral(R"({"purpose":"new-payee","site":"a.com","payee":"Sam","account":"1"})")));
}

TEST_F(Agent, FingerprintCoversWhatMatters)
{
    const QString base = QStringLiteral(
        R"({"purpose":"payment","site":"shop.com","amount":"%1","currency":"%2","payee":"%3","account":"%4","note":"%5"})");
    auto print = [&](const char* amount, const char* currency, const char* payee, const char* account, const char* note) {
        // One arg call with five strings fills all the places in a single pass, so a percent sign
        // inside a value is never taken for a place mark. Chained calls would not promise that.
        return action(base.arg(QString::fromUtf8(amount), QString::fromUtf8(currency), QString::fromUtf8(payee),
                          QString::fromUtf8(account), QString::fromUtf8(note)))
            .fingerprint();
    };
    const QString first = print("1,064.99", "gbp", "ACME Ltd", "12 34 56", "for the lamp");
    EXPECT_EQ(first.size(), 64);
    EXPECT_EQ(first, first.toLower());
    // Same action in other clothes: 1,064.99 and 1064.99, gbp and GBP, the payee's case, the
    // spaces in the account and the whole note make no difference. A Yes therefore survives a
    // reworded request.
    EXPECT_EQ(first, print("1064.99", "GBP", "acme ltd", "123456", "the lamp, as asked"));
    // From here each check changes one thing that counts: amount, currency, purpose, then site.
    // The note differs too, but the check above shows it has no effect.
    EXPECT_NE(first, print("1065.00", "GBP", "ACME Ltd", "123456", ""));
    EXPECT_NE(first, print("1064.99", "EUR", "ACME Ltd", "123456", ""));
    EXPECT_NE(first, action(QStringLiteral(
                         R"({"purpose":"card-use","site":"shop.com","amount":"1064.99","currency":"GBP","payee":"ACME Ltd","account":"123456"})"))
                         .fingerprint());
    EXPECT_NE(first, action(QStringLiteral(
                         R"({"purpose":"payment","site":"shop.org","amount":"1064.99","currency":"GBP","payee":"ACME Ltd","account":"123456"})"))
                         .fingerprint());

    // Payees are cut to 120 characters before they count.
    const std::string long1 = std::string(120, 'p') + "one";
    const std::string long2 = std::string(120, 'p') + "two";
    // Both names are 123 characters long and differ only in the last three, so after the cut they
    // are the same 120 letters.
    EXPECT_EQ(print("1", "GBP", long1.c_str(), "", ""), print("1", "GBP", long2.c_str(), "", ""));

    // Two tenants of a shared host are two sites, so a Yes for one is no Yes for the other.
    const VaultAction alice = action(QStringLiteral(R"({"purpose":"change","site":"alice.github.io"})"));
    // The scheme and path go but the tenant's name stays, since github.io is listed as a suffix
    // under which each name is a separate site.
    const VaultAction bob = action(QStringLiteral(R"({"purpose":"change","site":"https://bob.github.io/settings"})"));
    EXPECT_EQ(alice.site, QStringLiteral("alice.github.io"));
    EXPECT_NE(alice.fingerprint(), bob.fingerprint());
}

TEST_F(Agent, PassesAreSpentOnceByTheirAppForTheirAction)
{
    TestClock clock {1000};
    // The passes read this same clock, so moving it later in the test ages those already granted.
    // Each lasts 120 seconds from its grant, here until 1120.
    VaultApprovals passes(120, clock);
    const VaultAction paid = action(QStringLiteral(
        R"({"purpose":"payment","site":"shop.com","amount":"64.99","currency":"GBP","payee":"ACME","note":"lamp"})"));
    const VaultAction more = action(QStringLiteral(
        R"({"purpose":"payment","site":"shop.com","amount":"65.00","currency":"GBP","payee":"ACME"})"));
    // Differs from paid only in the payee's case and the note, so it has the same fingerprint and
    // can spend paid's pass.
    const VaultAction reworded = action(QStringLiteral(
        R"({"purpose":"payment","site":"shop.com","amount":"64.99","currency":"GBP","payee":"acme","note":"the lamp"})"));

    const QString pass = passes.grant(paid, QStringLiteral("com.quenor.ostrim"));
    EXPECT_EQ(pass.size(), 48);
    EXPECT_EQ(pass, pass.toLower());
    const QString second = passes.grant(paid, QStringLiteral("com.quenor.ostrim"));
    EXPECT_NE(pass, second);
    // Wrong app, wrong action and unknown pass are each refused, and a refusal must not use up the
    // pass: the redeem at 1119.9 below still succeeds.
    EXPECT_FALSE(passes.redeem(pass, paid, QStringLiteral("com.quenor.drisk")));
    EXPECT_FALSE(passes.redeem(pass, more, QStringLiteral("com.quenor.ostrim")));
    EXPECT_FALSE(passes.redeem(QStringLiteral("0").repeated(48), paid, QStringLiteral("com.quenor.ostrim")));
    clock.advance(119.9);
    EXPECT_TRUE(passes.redeem(pass, reworded, QStringLiteral("com.quenor.ostrim")));
    EXPECT_FALSE(passes.redeem(pass, paid, QStringLiteral("com.quenor.ostrim")));
    // The one left is the second pass. Two grants for one action stand apart, and spending one
    // leaves the other.
    EXPECT_EQ(passes.outstanding(), 1);
    // Exactly 1000 + 120. The end is exclusive: a pass is good at 1119.9 and gone at 1120.
    clock.set(1120);
    EXPECT_EQ(passes.outstanding(), 0);
    EXPECT_FALSE(passes.redeem(second, paid, QStringLiteral("com.quenor.ostrim")));

    // Granted at 1120, so it would last until 1240; its refusal below can only come from
    // forgetAll.
    const QString third = passes.grant(paid, QStringLiteral("com.quenor.ostrim"));
    passes.forgetAll();
    EXPECT_FALSE(passes.redeem(third, paid, QStringLiteral("com.quenor.ostrim")));
}

TEST_F(Agent, CodesAreCleanedFoundAndSendersRead)
{
    // Spaces and hyphens are dropped before the digits are counted. Four and six digits pass,
    // three and nine do not, and a letter spoils the whole code instead of being skipped.
    const struct {
        const char* in;
        const char* out; // nullptr: none
    } cleaned[] = {{"123-456", "123456"}, {"12 34", "1234"}, {"123", nullptr}, {"123456789", nullptr},
        {"12a4", nullptr}, {"", nullptr}};
    for (const auto& c : cleaned) {
        const std::optional<QString> got = VaultCodeInbox::clean(QString::fromUtf8(c.in));
        EXPECT_EQ(got, c.out ? std::optional<QString>(QString::fromUtf8(c.out)) : std::nullopt) << c.in;
    }
    EXPECT_FALSE(VaultCodeInbox::clean(std::nullopt));

    // Where several numbers appear, one must stand out: 731904 beats 2024, and 4821 beats the
    // longer, earlier 55120 because it follows the word code. Sums of money and digits joined to a
    // point or comma don't count. Two equal candidates give nothing, as a wrong code is worse than
    // none.
    const struct {
        const char* message;
        const char* code;
    } messages[] = {
        {"Your verification code is 482 913. It expires in 10 minutes.", "482913"},
        {"Use 731904 to sign in. Ref 2024", "731904"},
        {"Order 55120 is ready. Your code: 4821", "4821"},
        {"You paid £1250 and $3400 today", nullptr},
        {"Balance 12.3456 and 7,12345 left", nullptr},
        {"Numbers 123456 and 654321", nullptr},
        {"رمز التحقق 9081", "9081"},
        {"Nothing here", nullptr},
    };
    for (const auto& m : messages) {
        const std::optional<QString> got = VaultCodeInbox::extract(QString::fromUtf8(m.message));
        EXPECT_EQ(got, m.code ? std::optional<QString>(QString::fromUtf8(m.code)) : std::nullopt) << m.message;
    }

    // The address may stand alone or in angle brackets after a name. The domain keeps its
    // capitals, and a phone number or an address with nothing after the @ has none.
    const struct {
        const char* sender;
        const char* domain;
    } senders[] = {{"alerts@bank.example ", "bank.example"}, {"Bank <no-reply@Mail.Bank.example>", "Mail.Bank.example"},
        {"+44 7700 900123", nullptr}, {"someone@", nullptr}};
    for (const auto& s : senders) {
        const std::optional<QString> got = VaultCodeInbox::domain(QString::fromUtf8(s.sender));
        EXPECT_EQ(got, s.domain ? std::optional<QString>(QString::fromUtf8(s.domain)) : std::nullopt) << s.sender;
    }
}

TEST_F(Agent, InboxMatchesWaitsBySiteAndSender)
{
    TestClock clock {5000};
    VaultCodeInbox inbox(300, clock);
    const QString ostrim = QStringLiteral("com.quenor.ostrim");
    const QString other = QStringLiteral("com.quenor.pellan");
    EXPECT_FALSE(inbox.wait(QStringLiteral(""), Purpose::signIn, ostrim));

    const auto first = inbox.wait(QStringLiteral("www.example.com/login"), Purpose::payment, ostrim);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->site, QStringLiteral("example.com"));
    EXPECT_EQ(first->id.size(), 36);
    EXPECT_EQ(first->id, first->id.toLower());
    // The arguments run code, message, source, sender, site, wait id, app. Here the code is given
    // outright, and login.example.com is cut to example.com to meet the wait.
    EXPECT_EQ(inbox.arrived(QStringLiteral("1234"), std::nullopt, VaultCodeInbox::Source::email, {},
                  QStringLiteral("login.example.com")),
        first);
    EXPECT_FALSE(inbox.take(QStringLiteral("nope")));
    // Neither code nor site is given: 998877 is read from the text, and the site comes from the
    // sender's domain, mail.example.com, cut to example.com.
    EXPECT_EQ(inbox.arrived(std::nullopt, QStringLiteral("Your code is 998877"), VaultCodeInbox::Source::sms,
                  QStringLiteral("Example <codes@mail.example.com>")),
        first);
    EXPECT_EQ(inbox.take(first->id)->code, QStringLiteral("998877")); // the newer code replaced the older
    EXPECT_FALSE(inbox.waiting(first->id));

    // Another app's newer wait for the same site takes the code unless the code names its app.
    const auto mine = inbox.wait(QStringLiteral("example.com"), Purpose::signIn, ostrim);
    clock.advance(1);
    const auto theirs = inbox.wait(QStringLiteral("example.com"), Purpose::signIn, other);
    EXPECT_EQ(inbox.arrived(QStringLiteral("1111"), {}, VaultCodeInbox::Source::email, {}, QStringLiteral("example.com")), theirs);
    EXPECT_EQ(inbox.arrived(QStringLiteral("2222"), {}, VaultCodeInbox::Source::email, {}, QStringLiteral("example.com"), {}, ostrim),
        mine);
    // The id names one app's wait and the last argument names another app. Both must hold, so
    // nothing matches, even though ostrim has a wait of its own open.
    EXPECT_FALSE(inbox.arrived(QStringLiteral("3333"), {}, VaultCodeInbox::Source::email, {}, {}, theirs->id, ostrim));
    // Nothing matches another tenant of a shared host, or a text without a clear code.
    clock.advance(1);
    const auto tenant = inbox.wait(QStringLiteral("alice.github.io"), Purpose::signIn, ostrim);
    EXPECT_FALSE(inbox.arrived(QStringLiteral("4444"), {}, VaultCodeInbox::Source::email, {}, QStringLiteral("bob.github.io")));
    // The site does match this time; the refusal comes from the text, whose two six-digit numbers
    // leave no clear code.
    EXPECT_FALSE(inbox.arrived(std::nullopt, QStringLiteral("call 123456 or 654321"), VaultCodeInbox::Source::email, {},
        QStringLiteral("alice.github.io")));
    EXPECT_FALSE(inbox.hasCode(tenant->id));

    // A second wait of one app for one site replaces the first and drops its code.
    const auto again = inbox.wait(QStringLiteral("https://example.com"), Purpose::payment, ostrim);
    EXPECT_FALSE(inbox.waiting(mine->id));
    EXPECT_FALSE(inbox.hasCode(again->id));
    // Without a code a take leaves the wait open.
    EXPECT_FALSE(inbox.take(again->id));
    EXPECT_TRUE(inbox.waiting(again->id));
    EXPECT_EQ(inbox.allWaiting().size(), 3);
    // Oldest first: theirs dates from 5001, tenant and again from 5002. It still equals the value
    // first returned, although a code has reached it since.
    EXPECT_EQ(inbox.allWaiting().first(), *theirs);
}

TEST_F(Agent, WaitsEndWithTheirLifetime)
{
    TestClock clock {0};
    VaultCodeInbox inbox(300, clock);
    const auto wait = inbox.wait(QStringLiteral("example.com"), Purpose::signIn, QStringLiteral("app"));
    clock.set(299);
    // One second before the end. A code's arrival doesn't prolong the wait: at 300 both the wait
    // and its code are gone.
    ASSERT_TRUE(inbox.arrived(QStringLiteral("5555"), {}, VaultCodeInbox::Source::email, {}, QStringLiteral("example.com")));
    EXPECT_TRUE(inbox.waiting(wait->id));
    clock.set(300);
    EXPECT_FALSE(inbox.hasCode(wait->id));
    EXPECT_FALSE(inbox.waiting(wait->id));
    EXPECT_TRUE(inbox.allWaiting().isEmpty());

    inbox.setLifetime(120);
    const auto shorter = inbox.wait(QStringLiteral("example.com"), Purpose::signIn, QStringLiteral("app"));
    // The new lifetime counts for waits opened after the change: 300 + 120 = 420. The clock stays
    // at 300, so it is forgetAll and not time that ends this one.
    EXPECT_EQ(shorter->until, 420);
    inbox.forgetAll();
    EXPECT_FALSE(inbox.waiting(shorter->id));
}

} // namespace
