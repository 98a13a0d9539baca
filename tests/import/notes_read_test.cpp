// The notes reader end to end: each kind of record a block gives, with its fields, title and hint;
// the origin line and masked lines in the notes; projects and an API key's website; keys before
// blocks; repeats across notes; and the bounds on hostile input.
#include "import/VaultNotes.h"
#include "support/English.h"

#include <gtest/gtest.h>

namespace {

using Kind = VaultRecord::Kind;
using Field = VaultRecord::Field;

// The expected hints and origin lines are English sentences, so the tests build on the English
// fixture; the first test switches to Arabic itself for its last check.
class NotesRead : public test::English { };

QString field(const VaultNotes::Found& f, const char* label)
{
    return f.record.value(QString::fromUtf8(label)).value_or(QStringLiteral("<none>"));
}

TEST_F(NotesRead, HtmlLoginWithOriginAndKnownSite)
{
    // Each div becomes a line of its own, and the first one, having no label, serves as the
    // block's heading. Were the tags dropped without a break, the heading, user and password would
    // run together.
    const auto found = VaultNotes::read(QStringLiteral("Streaming"),
        QStringLiteral("<div>Netflix</div><div>user: ann@mail.com</div><div>password: hunter22x</div>"));
    ASSERT_EQ(found.size(), 1);
    const VaultNotes::Found& f = found.first();
    EXPECT_EQ(f.record.kind, Kind::login);
    EXPECT_EQ(f.record.title, QStringLiteral("Netflix"));
    EXPECT_EQ(f.note, QStringLiteral("Streaming"));
    // The whole list is compared, order included. The website appears nowhere in the note: it is
    // derived from the heading Netflix. The trailing true marks the value as secret, and here the
    // password alone carries it.
    EXPECT_EQ(f.record.fields,
        (QList<Field> {{QStringLiteral("Website"), QStringLiteral("netflix.com")},
            {QStringLiteral("Username"), QStringLiteral("ann@mail.com")},
            {QStringLiteral("Password"), QStringLiteral("hunter22x"), true}}));
    // A mask keeps two characters and puts a dot for each further one: hunter22x has nine, so "hu"
    // and seven dots. The hint uses the record's label, username, where the note wrote user.
    EXPECT_EQ(f.hint, QStringLiteral("username: ann@mail.com · password: hu•••••••"));
    // The notes hold the origin line, a blank line and the block's own lines without its heading.
    // They are not a secret field, so the password must be masked here as well.
    EXPECT_EQ(f.record.notes,
        QStringLiteral("From “Streaming”, under “Netflix”.\n\nuser: ann@mail.com\npassword: hu•••••••"));
    EXPECT_EQ(f.record.project, QStringLiteral("Streaming"));

    // The origin line is built at reading time in the language then set, so the same note is read
    // again. The note's title and heading stay as written inside the Arabic sentence.
    VaultL::setArabicForTesting(true);
    const auto arabic = VaultNotes::read(QStringLiteral("Streaming"),
        QStringLiteral("<div>Netflix</div><div>user: ann@mail.com</div><div>password: hunter22x</div>"));
    ASSERT_EQ(arabic.size(), 1);
    EXPECT_TRUE(arabic.first().record.notes.startsWith(QStringLiteral("من “Streaming”، تحت “Netflix”.")));
}

TEST_F(NotesRead, EachKindFromABlock)
{
    struct Case {
        // The note's title is evidence too: the two Slack lines count as recovery codes under
        // "Two-factor", and the next test shows the same body giving nothing under "Misc".
        const char* title;
        const char* body;
        Kind kind;
        const char* recordTitle;
        // Slots the block did not fill are listed with empty values, such as a card's PIN, because
        // the comparison covers the full list. Spaces are taken out of card numbers and IBANs,
        // while the sort code keeps its dashes.
        QList<Field> fields;
        // The dots stop at eight: s3cr3tpass has ten characters and ABCD-1234-EFGH fourteen, yet
        // both show two characters and eight dots. A four-digit PIN is dotted entirely. Card and
        // IBAN hints show the last four characters after spaces are removed, so 9268 19 ends in
        // 6819.
        const char* hint;
    };
    // The phrase expected from the numbered wallet list: the numbers are dropped and the twelve
    // words joined by single spaces, in list order.
    const QString seed = QStringLiteral("apple river stone cloud eagle piano tiger lemon house quiet zebra north");
    const Case cases[] = {
        {"Cards", "Visa:\nName on card: Ann Lee\n4111 1111 1111 1111\nexp 09/28\nCVV: 123", Kind::card, "Visa",
            {{"Name on card", "Ann Lee"}, {"Card number", "4111111111111111", true}, {"Expires", "09/28"},
                {"Security code", "123", true}, {"PIN", "", true}},
            "Card ending 1111"},
        {"Money", "Savings:\nIBAN GB29 NWBK 6016 1331 9268 19\nSort code: 60-16-13", Kind::bank, "Savings",
            {{"Bank", "Savings"}, {"Account name", ""}, {"Account number", "", true},
                {"Sort code or routing", "60-16-13"}, {"IBAN", "GB29NWBK60161331926819", true},
                {"Online banking PIN", "", true}},
            "IBAN ending 6819"},
        {"Wallet", "# Ledger\n1. apple\n2. river\n3. stone\n4. cloud\n5. eagle\n6. piano\n7. tiger\n8. lemon\n9. "
                   "house\n10. quiet\n11. zebra\n12. north",
            Kind::crypto, "Ledger", {{"Wallet", "Ledger"}, {"Address", ""}, {"Recovery phrase", seed, true}, {"PIN", "", true}},
            "12-word recovery phrase"},
        {"Backups", "GitHub:\n1. abcd-efgh1\n2. ijkl-mnop2\n3) qrst-uvwx3\n- yzab-cdef4", Kind::recovery, "GitHub",
            {{"For", "GitHub"}, {"Codes", "abcd-efgh1\nijkl-mnop2\nqrst-uvwx3\nyzab-cdef4", true}}, "4 recovery codes"},
        {"Two-factor", "Slack:\nabcd-efgh\nijkl-mnop", Kind::recovery, "Slack",
            {{"For", "Slack"}, {"Codes", "abcd-efgh\nijkl-mnop", true}}, "2 recovery codes"},
        {"House", "Wi-Fi:\npassword: correcthorse", Kind::wifi, "Wi-Fi",
            {{"Network name", "Wi-Fi"}, {"Password", "correcthorse", true}, {"Security", "WPA2/WPA3"}}, "Wi-Fi Wi-Fi"},
        {"Misc", "Guest:\nSSID: Guest5G\npassword: letmein99", Kind::wifi, "Guest",
            {{"Network name", "Guest5G"}, {"Password", "letmein99", true}, {"Security", "WPA2/WPA3"}}, "Wi-Fi Guest5G"},
        {"", "Webmail: ann@mail.com / hunter2x\npin: 2468\notpauth://totp/X?secret=JBFHX9CSUMMI2IFV x", Kind::login,
            "Webmail",
            {{"Website", ""}, {"Username", "ann@mail.com"}, {"Password", "hunter2x", true}, {"PIN", "2468", true},
                {"One-time code", "otpauth://totp/X?secret=JBFHX9CSUMMI2IFV", true}},
            "ann@mail.com / hu•••••• · pin: ••••"},
        {"", "user: bob\npassword: s3cr3tpass\nhttps://www.shop.example/login", Kind::login, "Shop",
            {{"Website", "https://www.shop.example/login"}, {"Username", "bob"}, {"Password", "s3cr3tpass", true}},
            "username: bob · password: s3••••••••"},
        {"Door codes", "Front door:\nPIN: 4821", Kind::code, "Front door", {{"For", "Front door"}, {"Code", "4821", true}},
            "Front door: ••••"},
        {"Photoshop", "Licence key: ABCD-1234-EFGH\nEmail: ann@mail.com", Kind::licence, "Photoshop",
            {{"App", "Photoshop"}, {"Licensed to", "ann@mail.com"}, {"Licence key", "ABCD-1234-EFGH", true},
                {"Bought from", ""}},
            "Licence AB••••••••"},
    };
    for (const Case& c : cases) {
        const auto found = VaultNotes::readBare(QString::fromUtf8(c.title), QString::fromUtf8(c.body));
        // This must stop the test, since first() below has no meaning on an empty list. The body
        // is printed because the cases share these lines.
        ASSERT_EQ(found.size(), 1) << c.body;
        const VaultNotes::Found& f = found.first();
        EXPECT_EQ(f.record.kind, c.kind) << c.body;
        EXPECT_EQ(f.record.title, QString::fromUtf8(c.recordTitle)) << c.body;
        EXPECT_EQ(f.record.fields, c.fields) << c.body;
        EXPECT_EQ(f.hint, QString::fromUtf8(c.hint)) << c.body;
        // readBare gives the record without its origin: no notes and no project, where read() in
        // the first test filled in both.
        EXPECT_TRUE(f.record.notes.isEmpty());
        EXPECT_FALSE(f.record.project);
    }
}

// These inputs sit close to accepted ones, so a rule made looser shows up here as an unexpected
// record. Nearly all use readBare, as an empty result needs no origin.
TEST_F(NotesRead, RulesThatLeadElsewhereOrNowhere)
{
    // A valid card number without any card word is no card; the block falls through.
    EXPECT_TRUE(VaultNotes::readBare(QStringLiteral("Stuff"), QStringLiteral("Locker\n4111 1111 1111 1111")).isEmpty());
    // Two code lines without a recovery word are no recovery codes.
    EXPECT_TRUE(VaultNotes::readBare(QStringLiteral("Misc"), QStringLiteral("Slack:\nabcd-efgh\nijkl-mnop")).isEmpty());
    // A lone numbered list of twelve words loses its first word to the heading.
    EXPECT_TRUE(VaultNotes::readBare(QStringLiteral("Wallet"),
        QStringLiteral("apple\nriver\nstone\ncloud\neagle\npiano\ntiger\nlemon\nhouse\nquiet\nzebra\nnorth"))
                    .isEmpty());
    // A PIN with a space inside is an ordinary line.
    EXPECT_TRUE(VaultNotes::readBare(QStringLiteral("Bank"), QStringLiteral("PIN: 12 34")).isEmpty());
    // A note without title or body gives an empty list, not a record with empty fields.
    EXPECT_TRUE(VaultNotes::read(QString(), QString()).isEmpty());
}

TEST_F(NotesRead, PlacesOfCodes)
{
    // The note title and the code stay the same, so the differing headings decide the place. Bike
    // also shows that combo is accepted as a label, and that a heading without a known place
    // leaves the place unset.
    const std::pair<const char*, std::optional<VaultRecord::Place>> cases[] = {
        {"Front door:\nPIN: 4821", VaultRecord::Place::home},
        {"Office alarm:\nPIN: 4821", VaultRecord::Place::office},
        {"Bike:\ncombo: 4821", std::nullopt},
    };
    for (const auto& [body, place] : cases) {
        const auto found = VaultNotes::readBare(QStringLiteral("Codes"), QString::fromUtf8(body));
        ASSERT_EQ(found.size(), 1) << body;
        EXPECT_EQ(found.first().record.place, place) << body;
    }
}

TEST_F(NotesRead, ApiKeysComeFirstWithProjectAndWebsite)
{
    // Eight characters of prefix and 24 sevens make a value of 32 characters, long enough to have
    // the form the key finder looks for.
    const QString key = QStringLiteral("sk_live_") + QString(24, u'7');
    // arg() replaces both %1 marks, so the setting and the password line hold the same value. The
    // blank line ends the first block and makes Gym a block of its own.
    const auto found = VaultNotes::read(QStringLiteral("Stripe keys"),
        QStringLiteral("STRIPE_SECRET_KEY=%1\nhttps://dashboard.stripe.com\npassword: %1\n\nGym\npassword: lift1234")
            .arg(key));
    // The key finder reads the password line as a second key (its value has Stripe's form).
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found.at(1).record.kind, Kind::secret);
    const VaultNotes::Found& api = found.at(0);
    EXPECT_EQ(api.record.kind, Kind::secret);
    // The project is the note's title without the word keys. In the first test "Streaming" had
    // nothing to drop and was used whole.
    EXPECT_EQ(api.record.project, QStringLiteral("Stripe"));
    EXPECT_EQ(api.hint, QStringLiteral("STRIPE_SECRET_KEY = sk••••••••"));
    EXPECT_EQ(field(api, "Website"), QStringLiteral("https://dashboard.stripe.com"));
    // The value is masked in both places where it occurs, while the address stays readable. This
    // block has no heading, so the origin line lacks the "under" part.
    EXPECT_EQ(api.record.notes,
        QStringLiteral("From “Stripe keys”.\n\nSTRIPE_SECRET_KEY=sk••••••••\nhttps://dashboard.stripe.com\npassword: "
                       "sk••••••••"));
    // The password line holding the key's value was taken: the first block makes no login.
    EXPECT_EQ(found.at(2).record.title, QStringLiteral("Gym"));
    // The project belongs to the note, so an unrelated login further down gets it as well.
    EXPECT_EQ(found.at(2).record.project, QStringLiteral("Stripe"));

    // A setting that is only a password, or plain words, is no API key.
    EXPECT_TRUE(VaultNotes::readBare(QStringLiteral("x"), QStringLiteral("API_KEY=correct horse battery staple"))
                    .isEmpty());
    // The setting's name is not enough: the value itself has to look like a key.
    EXPECT_TRUE(VaultNotes::readBare(QStringLiteral("x"), QStringLiteral("API_KEY=short1")).isEmpty());
}

TEST_F(NotesRead, RepeatsAcrossNotes)
{
    // Notes A and B hold the same login, so one find remains and it names A, the first in the
    // list. Hulu shares the user and password but is another site, so it is kept: two finds from
    // three notes.
    const QString body = QStringLiteral("Netflix\nuser: ann\npassword: hunter22x");
    const auto found = VaultNotes::read(QList<VaultNotes::Note> {{QStringLiteral("A"), body},
        {QStringLiteral("B"), body}, {QStringLiteral("C"), QStringLiteral("Hulu\nuser: ann\npassword: hunter22x")}});
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found.at(0).note, QStringLiteral("A"));
    EXPECT_EQ(found.at(1).record.title, QStringLiteral("Hulu"));
}

TEST_F(NotesRead, HostileInputStaysBounded)
{
    // Past the body limit nothing is read; a line past the line limit is no labelled line.
    const QString filler = QString(VaultNotes::maxBody, u'x');
    // The filler alone uses up the whole limit, so the Wi-Fi block starts just past it. Such a
    // block is read in the kinds test, so the empty result here comes from the limit.
    EXPECT_TRUE(VaultNotes::readBare(QStringLiteral("t"), filler + QStringLiteral("\n\nWi-Fi:\npassword: letmein99"))
                    .isEmpty());
    // The closing dot keeps the run of spaces from being trailing space, which trimming could
    // remove and so bring the line back under the limit.
    const QString longLine = QStringLiteral("password: letmein99") + QString(VaultNotes::maxLine, u' ') + u'.';
    EXPECT_TRUE(VaultNotes::readBare(QStringLiteral("t"), QStringLiteral("Wi-Fi:\n") + longLine).isEmpty());
    // Unbalanced tags, stray entities and a wall of separators give nothing and finish.
    EXPECT_TRUE(VaultNotes::read(QStringLiteral("t"), QStringLiteral("<<<&&&amp;;;") + QString(60000, u'/')).isEmpty());
}

} // namespace
