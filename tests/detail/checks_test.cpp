// The item editor's rules as tables: the live checks of IBANs, card numbers and expiry dates, and
// reading the form back into the record that saving stores.
#include "core/banks/VaultBanks.h"
#include "core/cards/VaultCards.h"
#include "text/VaultL.h"
#include "detail/EditorChecks.h"
#include "EditorFixture.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace EditorChecks;
using Kind = VaultRecord::Kind;

namespace {

// A fixed moment, so the expiry rows do not age: 08/25 is past, 01/27 lies within two months and
// 08/29 is far off. Moving this date means choosing those rows' dates again.
const QDateTime now = QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC);

using editortest::English;

// One row of the table: what the form holds, whether editing has ended, and the outcome wanted.
// The inputs pair a field's label with its text, and a row lists just the fields it needs.
struct LiveCase {
    const char* name;
    Kind kind;
    Inputs inputs;
    // False while the person is still typing, true once the field is left. Half-written input is
    // only complained about in the second case.
    bool final;
    Outcome expected;
};

// The literals are UTF-8, which matters for characters such as the middle dot between the parts of
// a confirmation.
QString text(const char* s)
{
    return QString::fromUtf8(s);
}

} // namespace


using LiveChecks = English;

TEST_F(LiveChecks, Table)
{
    const QString gbIBAN = text("GB29NWBK60161331926819");
    const QString gbGrouped = text("GB29 NWBK 6016 1331 9268 19");
    // Looked up rather than spelled out, so the rows test that the name is passed on and do not
    // depend on how the bank list words it.
    const QString gbBank = VaultBanks::bank(gbIBAN, std::nullopt).value().name;
    const QString gbLine = QStringList {text("IBAN checked"), gbBank, text("United Kingdom")}.join(text(" \u00B7 "));
    const QString cardLine = text("Card number checked \u00B7 Visa");
    const QString badDigit = text("That card number doesn't add up: a digit may be wrong or two swapped.");
    const QString expired = text("This card has expired. Order the new one, then update it here.");
    const QString unreadable = text("Write the expiry as on the card: month and year, such as 08/29.");
    const QString soon = text("Expires within two months");

    // An expected outcome is, in order, the inputs to rewrite, the confirmation lines and the
    // warning; a bare {} means the check stays silent. Rewrites hold only what changes, so an IBAN
    // that is already grouped yields none. In the GB rows the sort code and account number are cut
    // from the IBAN: after GB29 and NWBK come 601613, written 60-16-13, and 31926819. The partial
    // DE number has 12 of its 22 characters, which is why it is judged only once the field is
    // left.
    const QList<LiveCase> cases {
        // IBAN of a country in the length table: nothing until its full length.
        {"partial DE", Kind::bank, {{iban, text("DE8937040044")}}, false, {}},
        {"partial DE, field left", Kind::bank, {{iban, text("DE8937040044")}}, true,
            {{}, {}, VaultBanks::ibanProblem(text("DE8937040044"))}},
        {"whole DE", Kind::bank, {{iban, text("DE89370400440532013000")}, {bank, {}}}, false,
            {{{iban, text("DE89 3704 0044 0532 0130 00")}}, {text("IBAN checked \u00B7 Germany")}, std::nullopt}},
        {"DE wrong check digit, whole", Kind::bank, {{iban, text("DE88370400440532013000")}}, false,
            {{}, {}, text("This IBAN doesn't add up: a character may be wrong or two swapped.")}},
        // A country outside the table is never complete: judged when editing ends.
        {"US while typing", Kind::bank, {{iban, text("US12345678901234567890123")}}, false, {}},
        {"US field left", Kind::bank, {{iban, text("US12345678901234567890123")}}, true,
            {{}, {}, text("US isn't a country that uses IBANs.")}},
        // GB fills what is empty and leaves what the person typed.
        {"GB fills empty inputs", Kind::bank,
            {{iban, gbIBAN}, {bank, {}}, {sortCode, {}}, {accountNumber, {}}}, false,
            {{{iban, gbGrouped}, {bank, gbBank}, {sortCode, text("60-16-13")}, {accountNumber, text("31926819")}},
                {gbLine}, std::nullopt}},
        {"GB leaves typed inputs", Kind::bank,
            {{iban, gbGrouped}, {bank, text("My bank")}, {sortCode, text("11-22-33")}, {accountNumber, text("1")}},
            false, {{}, {gbLine}, std::nullopt}},
        {"empty IBAN", Kind::bank, {{iban, {}}}, true, {}},
        {"IBAN on another kind", Kind::secret, {{iban, text("GB00")}}, true, {}},

        // Visa allows 19 digits: a good 16-digit number is confirmed at once, regrouped only at the end.
        {"Visa 16 typing", Kind::card, {{cardNumber, text("4111111111111111")}}, false, {{}, {cardLine}, std::nullopt}},
        {"Visa 16 field left", Kind::card, {{cardNumber, text("4111111111111111")}}, true,
            {{{cardNumber, text("4111 1111 1111 1111")}}, {cardLine}, std::nullopt}},
        {"Visa failing, typing", Kind::card, {{cardNumber, text("4111111111111112")}}, false, {}},
        {"Visa failing, field left", Kind::card, {{cardNumber, text("4111111111111112")}}, true, {{}, {}, badDigit}},
        // American Express: whole at 15.
        {"Amex 15", Kind::card, {{cardNumber, text("378282246310005")}}, false,
            {{{cardNumber, text("3782 822463 10005")}}, {text("Card number checked \u00B7 American Express")},
                std::nullopt}},
        // No network: whole at 16.
        {"unknown 15", Kind::card, {{cardNumber, text("999999999999999")}}, false, {}},
        {"unknown 16", Kind::card, {{cardNumber, text("9999999999999995")}}, false,
            {{{cardNumber, text("9999 9999 9999 9995")}}, {text("Card number checked")}, std::nullopt}},

        // Expiry: four characters wait for the end of editing; five are judged while typing.
        {"0829 typing", Kind::card, {{expires, text("0829")}}, false, {}},
        {"0829 field left", Kind::card, {{expires, text("0829")}}, true, {{}, {}, unreadable}},
        {"08/29 typing", Kind::card, {{expires, text("08/29")}}, false, {}},
        {"08/25 typing", Kind::card, {{expires, text("08/25")}}, false, {{}, {}, expired}},
        {"soon", Kind::card, {{expires, text("01/27")}}, false, {{}, {soon}, std::nullopt}},
        {"unreadable only at the end", Kind::card, {{expires, text("13/99")}}, false, {}},
        {"unreadable field left", Kind::card, {{expires, text("13/99")}}, true, {{}, {}, unreadable}},
        // A warning replaces every confirmation; a card warning stays over an expired date.
        {"soon under a good number", Kind::card, {{cardNumber, text("4111 1111 1111 1111")}, {expires, text("01/27")}},
            false, {{}, {cardLine, soon}, std::nullopt}},
        {"expired over a good number", Kind::card,
            {{cardNumber, text("4111 1111 1111 1111")}, {expires, text("08/25")}}, false, {{}, {cardLine}, expired}},
        {"card warning wins", Kind::card, {{cardNumber, text("4111111111111112")}, {expires, text("08/25")}}, true,
            {{}, {}, badDigit}},
    };
    for (const LiveCase& c : cases) {
        // Names the row in a failure. The expectations do not stop the loop, so one run can report
        // several rows.
        SCOPED_TRACE(c.name);
        const Outcome got = run(c.kind, c.inputs, c.final, now);
        EXPECT_EQ(got.set, c.expected.set);
        EXPECT_EQ(got.problem, c.expected.problem);
        // With a warning, the confirmations are not shown, so they are not compared either. The
        // row with an expired date over a good number still lists its card line, but only its
        // warning and final text count.
        if (!c.expected.problem) {
            EXPECT_EQ(got.lines, c.expected.lines);
        }
        // The line shows the warning alone when there is one.
        EXPECT_EQ(got.text(), c.expected.problem ? *c.expected.problem : c.expected.lines.join('\n'));
    }
}

using ReadBack = English;

// A refused form gives no record, just the sentence to show. Each row has one thing wrong, so the
// refusal can come from nowhere else.
TEST_F(ReadBack, Refusals)
{
    // The title is what the person typed as the name; the fields carry both the labels and the
    // values to be read back.
    struct Case {
        const char* name;
        Kind kind;
        QString title;
        QList<VaultRecord::Field> fields;
        QString refusal;
    };
    const QList<Case> cases {
        {"a name of spaces", Kind::note, text("   "), {}, text("Give it a name, so you can find it.")},
        {"a failing card", Kind::card, text("Card"), {{cardNumber, text("4111111111111112"), true}},
            VaultCards::say(VaultCards::Problem::checkDigit())},
        {"a failing IBAN", Kind::bank, text("Bank"), {{iban, text("GB28NWBK60161331926819"), true}},
            text("This IBAN doesn't add up: a character may be wrong or two swapped.")},
        {"an unreadable code setup", Kind::login, text("Mail"), {{text("One-time code"), text("not a key"), true}},
            text("That one-time code setup key doesn't look right. Copy the key or the otpauth:// link the site "
                 "shows when you turn on two-step sign-in.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record supplies the kind and the field labels. Its title is left empty because the
        // name has to come from the form.
        const VaultRecord record(c.kind, QString(), c.fields, QString(), std::nullopt);
        Form form;
        form.name = c.title;
        // The form's values have no labels: they are matched to the record's fields by position,
        // so they must be added in the same order and number.
        for (const auto& field : c.fields)
            form.values.append(field.value);
        const Reading reading = readBack(record, form);
        EXPECT_FALSE(reading.record);
        EXPECT_EQ(reading.refusal, c.refusal);
    }
    // An empty card number and an empty IBAN are not checked.
    for (const Kind kind : {Kind::card, Kind::bank}) {
        // Made from a kind alone, the record brings that kind's usual fields, and the form answers
        // each with an empty text. Only the name is filled in, which is enough to save.
        Form form;
        form.name = text("Empty");
        const VaultRecord record(kind, QString());
        form.values = QStringList(record.fields.size(), QString());
        EXPECT_TRUE(readBack(record, form).record);
    }
}

TEST_F(ReadBack, SecretsExactPlainValuesTrimmed)
{
    // Starts from a record with a past and a favourite mark, neither of which the form holds, to
    // see that reading back does not lose them.
    VaultRecord given(Kind::ssh, text("old"));
    given.history = QList<VaultRecord::Past> {{text("earlier"), 5}};
    given.favourite = true;
    Form form;
    // The title loses its outer spaces but not a line break: "  Server\n " becomes "Server\n". The
    // public key below is trimmed more widely and loses its final line break too.
    form.name = text("  Server\n ");
    // The closing line break is part of the key text and has to survive, so secret values are
    // stored exactly as typed.
    const QString key = text("-----BEGIN KEY-----\nabc\n-----END KEY-----\n");
    // In the order of the kind's fields: host, public key, private key, passphrase. The first two
    // are plain and trimmed; the last two are secret and keep even their outer spaces.
    form.values = {text("  host.example  "), text(" ssh-ed25519 AAAA \n"), key, text(" pass phrase ")};
    form.notes = text("  notes kept\n");
    form.project = text("  Work  ");
    const Reading reading = readBack(given, form);
    // Stops here when the form was refused, since the next line dereferences the record.
    ASSERT_TRUE(reading.record);
    const VaultRecord& r = *reading.record;
    EXPECT_EQ(r.title, text("Server\n"));
    EXPECT_EQ(r.value(text("Host")), text("host.example"));
    EXPECT_EQ(r.value(text("Public key")), text("ssh-ed25519 AAAA"));
    EXPECT_EQ(r.value(text("Private key")), key);
    EXPECT_EQ(r.value(text("Passphrase")), text(" pass phrase "));
    EXPECT_EQ(r.notes, form.notes);
    EXPECT_EQ(r.project, text("Work"));
    // What the form does not show is carried over; nothing is added to the history.
    EXPECT_EQ(r.history, given.history);
    EXPECT_EQ(r.favourite, true);
    EXPECT_FALSE(r.statements);

    // A project of nothing but spaces is stored as no project, not as an empty name.
    form.project = text("   ");
    EXPECT_EQ(readBack(given, form).record->project, std::nullopt);
}

TEST_F(ReadBack, StatementsAndBankName)
{
    VaultRecord login(Kind::login, text("Mail"));
    // The login starts with a bank set, so turning statements off has something to remove.
    login.statements = VaultRecord::StatementUse {text("HSBC")};
    Form form;
    form.name = text("Mail");
    form.values = QStringList(login.fields.size(), QString());
    form.statements = false;
    EXPECT_EQ(readBack(login, form).record->statements, std::nullopt);
    form.statements = true;
    // The form's bank replaces the stored one and is trimmed, so "  Barclays " is kept as
    // "Barclays".
    form.statementsBank = text("  Barclays ");
    EXPECT_EQ(readBack(login, form).record->statements, VaultRecord::StatementUse {text("Barclays")});

    // Other kinds keep what they had, whatever the form says.
    VaultRecord key(Kind::secret, text("Key"));
    // The form for this secret leaves its statement settings at their defaults, and the stored use
    // must still come through unchanged.
    key.statements = VaultRecord::StatementUse {text("HSBC")};
    Form keyForm;
    keyForm.name = text("Key");
    keyForm.values = QStringList(key.fields.size(), QString());
    EXPECT_EQ(readBack(key, keyForm).record->statements, key.statements);

    // A bank account with a known IBAN and an empty "Bank" gets the bank's name.
    const VaultRecord account(Kind::bank, text("Joint"));
    Form bankForm;
    bankForm.name = text("Joint");
    // Only the IBAN gets a value, grouped with spaces as a person would see it. The other fields
    // stay empty, so a bank name in the result must have been worked out from the IBAN.
    for (const auto& field : account.fields)
        bankForm.values.append(field.label == iban ? text("GB29 NWBK 6016 1331 9268 19") : QString());
    const Reading reading = readBack(account, bankForm);
    ASSERT_TRUE(reading.record);
    // The expected name is looked up from the same IBAN without spaces, which also shows that
    // grouping does not get in the way of finding the bank.
    EXPECT_EQ(reading.record->value(bank), VaultBanks::bank(text("GB29NWBK60161331926819"), std::nullopt)->name);
}
