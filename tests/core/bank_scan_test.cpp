/*
 * Feeds lines of text to the bank scanner and checks which accounts come out, then what becomes of
 * them. Most results are flattened to one string of account keys, so a single comparison covers
 * content, order and count. Later tests take accounts one step further: they are set against
 * stored entries to find the new ones, and turned into records. Nothing is shared between tests,
 * so they can run in any order.
 */
#include "core/banks/VaultBankScan.h"
#include "core/records/VaultEntry.h"

#include <gtest/gtest.h>

namespace {

using VaultBankScan::Account;

// Leaves the IBAN unset, so the key is built from sort code and number: "20-00-00" with "12345678"
// gives "200000:12345678".
Account uk(const char* sortCode, const char* number)
{
    Account a;
    a.sortCode = QString::fromLatin1(sortCode);
    a.number = QString::fromLatin1(number);
    return a;
}

// No accounts give an empty string, which is what the rejected cases expect. An account with an
// IBAN adds that IBAN alone as its key.
QString keys(const QList<Account>& accounts)
{
    QStringList out;
    for (const Account& a : accounts)
        out << a.key();
    return out.join(u' ');
}

// The random id keeps entries distinct even when their fields match. Leaving out trashed makes a
// live entry; a number puts it in the Trash.
VaultEntry entry(QList<VaultRecord::Field> fields, std::optional<double> trashed = std::nullopt)
{
    VaultEntry e;
    e.id = QUuid::createUuid();
    e.record = VaultRecord(VaultRecord::Kind::bank, QStringLiteral("Account"), std::move(fields));
    e.trashed = trashed;
    return e;
}

} // namespace

TEST(BankScan, UnitedKingdomDetails)
{
    // A label may stand on the line before its number, and one sort code serves both numbers that
    // follow it. Near misses are dropped whole: nine digits are not cut to eight, and "12345678-1"
    // does not pass as 12345678. Arabic-Indic digits come out as ASCII ones.
    const struct {
        QStringList lines;
        const char* keys;
    } cases[] = {
        {{"Sort code 20-00-00", "Account number 12345678"}, "200000:12345678"},
        {{"Sort code 20 00 00", "Account number", "12345678"}, "200000:12345678"},
        {{"Sort code 20-00-00", "12345678"}, ""}, // a bare number without its label
        {{"Sort code 200000", "Account number 12345678"}, ""},
        {{"Sort code 20-00-00", "Account number 123456789"}, ""},
        {{"Sort code 20-00-00", "Account number 12345678-1"}, ""},
        {{"Sort code 20-00-00", "Account number 11111111", "Account number 22222222"},
            "200000:11111111 200000:22222222"},
        {{"Sort code \u0662\u0660-\u0660\u0660-\u0660\u0660", "Account number 12345678"}, "200000:12345678"},
        // The number may come before its sort code.
        {{"Account number 12345678", "Sort code 20-00-00"}, "200000:12345678"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keys(VaultBankScan::read(c.lines)), QString::fromLatin1(c.keys)) << c.lines.join('|').toStdString();
    // value(0) gives a blank Account for an empty list, so a failed scan shows as a mismatch and
    // not as a read out of range.
    EXPECT_EQ(VaultBankScan::read({"Sort code 20 00 00", "Account number 12345678"}).value(0).sortCode, "20-00-00");
}

TEST(BankScan, IbansAndBics)
{
    const QList<Account> found = VaultBankScan::read({"IBAN GB29 NWBK 6016 1331 9268 19"});
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].iban, "GB29NWBK60161331926819");
    // Sort code and number are cut from the IBAN: after GB29 and NWBK come 601613 and then
    // 31926819.
    EXPECT_EQ(found[0].sortCode, "60-16-13");
    EXPECT_EQ(found[0].number, "31926819");
    EXPECT_EQ(found[0].bank, "NatWest");

    // Only the last digit differs, 8 for 9. The failed checksum leaves no account at all, not one
    // with just the sort code and number.
    EXPECT_TRUE(VaultBankScan::read({"IBAN GB29 NWBK 6016 1331 9268 18"}).isEmpty());
    // Lower case and blanks are accepted, and the match ends after Germany's 22 characters, so
    // "today" is not drawn in.
    EXPECT_EQ(
        VaultBankScan::iban(QStringLiteral("pay to de89 3704 0044 0532 0130 00 today")), "DE89370400440532013000");
    EXPECT_EQ(VaultBankScan::iban(QStringLiteral("no iban here")), std::nullopt);

    // The same account written both ways is one account.
    EXPECT_EQ(
        keys(VaultBankScan::read({"IBAN GB29NWBK60161331926819", "Sort code 60-16-13", "Account number 31926819"})),
        "GB29NWBK60161331926819");

    // A BIC counts only after a label and in capitals. The IBAN line in each scan provides the
    // account that the BIC is attached to.
    const struct {
        const char* line;
        std::optional<QString> bic;
    } bics[] = {
        {"BIC NWBKGB2L", "NWBKGB2L"},
        {"SWIFT code: DEUTDEFF500", "DEUTDEFF500"},
        {"Reference NWBKGB2L", std::nullopt},
        {"bic nwbkgb2l", std::nullopt},
    };
    for (const auto& c : bics) {
        const QList<Account> read
            = VaultBankScan::read({"IBAN DE89 3704 0044 0532 0130 00", QString::fromLatin1(c.line)});
        ASSERT_EQ(read.size(), 1);
        EXPECT_EQ(read[0].bic, c.bic) << c.line;
    }
}

TEST(BankScan, BanksKindsAndHolders)
{
    // Bank and holder are given once and apply to both accounts, while each kind applies to the
    // details below it. The second account also has its number before its sort code.
    const QList<Account> found = VaultBankScan::read({"Monzo", "Account name:", "Jane Smith", "Current account",
        "Sort code 04-00-04", "Account number 11111111", "Savings", "Account number 22222222", "Sort code 04-00-05"});
    ASSERT_EQ(found.size(), 2) << keys(found).toStdString();
    EXPECT_EQ(found[0],
        (Account {"Monzo", "Current account", "Jane Smith", std::nullopt, "04-00-04", "11111111", std::nullopt}));
    EXPECT_EQ(
        found[1], (Account {"Monzo", "Savings", "Jane Smith", std::nullopt, "04-00-05", "22222222", std::nullopt}));

    const struct {
        QStringList lines;
        std::optional<QString> holder;
        std::optional<QString> name;
    } cases[] = {
        {{"Name: Jane Smith"}, "Jane Smith", std::nullopt},
        {{"Account holder Jane Smith"}, "Jane Smith", std::nullopt},
        {{"ACCOUNT HOLDER: Jane Smith"}, "Jane Smith", std::nullopt},
        {{"Name:", "Sort code 20-00-00"}, std::nullopt, std::nullopt},
        {{"Joint account"}, std::nullopt, "Joint account"},
        {{"Business current account"}, std::nullopt, "Business current"},
        // Kinds are whole words: a card payment line names no "Isa" account.
        {{"Visa card payments"}, std::nullopt, std::nullopt},
        {{"Cash ISA"}, std::nullopt, "Isa"},
    };
    for (const auto& c : cases) {
        // The table is const, so the lines are copied before the details are added. Without those
        // details there would be no account to carry a holder or a name.
        QStringList lines = c.lines;
        lines << "Sort code 20-00-00"
              << "Account number 12345678";
        const QList<Account> read = VaultBankScan::read(lines);
        ASSERT_EQ(read.size(), 1) << c.lines.join('|').toStdString();
        EXPECT_EQ(read[0].holder, c.holder) << c.lines.join('|').toStdString();
        EXPECT_EQ(read[0].name, c.name) << c.lines.join('|').toStdString();
    }
}

TEST(BankScan, OnlyAccountsNotInTheVaultAreNew)
{
    // Carries sort code and number as well, as a scanned GB IBAN does, so the last check can show
    // that they are not used for matching.
    Account byIban;
    byIban.iban = QStringLiteral("GB29NWBK60161331926819");
    byIban.sortCode = QStringLiteral("60-16-13");
    byIban.number = QStringLiteral("31926819");
    const QList<Account> found {
        byIban, uk("20-00-00", "12345678"), uk("80-61-64", "80616494"), uk("30-00-00", "11111111")};
    // The first entry matches despite the blanks in its IBAN, and an empty IBAN field does not
    // stop the last one from matching by number. That leaves only the account whose entry is in
    // the Trash.
    const QList<VaultEntry> entries {
        entry({{"IBAN", "GB29 NWBK 6016 1331 9268 19"}}),
        // Stored with blanks: the same account as the scanned digits.
        entry({{"Sort code or routing", "80-61-64"}, {"Account number", "80 61 64 94"}}),
        // In the Trash: does not count.
        entry({{"Sort code or routing", "20-00-00"}, {"Account number", "12345678"}}, 1000.0),
        // Matched by sort code and number only when the scan found no IBAN.
        entry({{"Sort code or routing", "30-00-00"}, {"Account number", "11111111"}, {"IBAN", ""}}),
    };
    EXPECT_EQ(keys(VaultBankScan::newAccounts(found, entries)), "200000:12345678");
    // An IBAN account is not matched by its sort code and number.
    const QList<VaultEntry> byNumber {entry({{"Sort code or routing", "60-16-13"}, {"Account number", "31926819"}})};
    EXPECT_EQ(VaultBankScan::newAccounts({byIban}, byNumber).size(), 1);
}

TEST(BankScan, AccountsBecomeRecords)
{
    // An empty account still yields all six fields, in this order, so the user has a place to fill
    // in each one.
    const VaultRecord bare = Account().record();
    EXPECT_EQ(bare.kind, VaultRecord::Kind::bank);
    EXPECT_EQ(bare.title, "Bank account");
    EXPECT_EQ(bare.notes, QString());
    const QList<VaultRecord::Field> expected {{"Bank", ""}, {"Account name", ""}, {"Account number", "", true},
        {"Sort code or routing", ""}, {"IBAN", "", true}, {"Online banking PIN", "", true}};
    EXPECT_EQ(bare.fields, expected);

    // Without a sort code, the shared routing field is free for the BIC.
    Account full {"NatWest", "Savings", "Jane Smith", "GB29NWBK60161331926819", std::nullopt, "31926819", "NWBKGB2L"};
    const VaultRecord record = full.record();
    EXPECT_EQ(record.title, QStringLiteral("NatWest \u00B7 Savings"));
    EXPECT_EQ(record.value("Sort code or routing"), "NWBKGB2L"); // the BIC only without a sort code
    EXPECT_EQ(record.value("IBAN"), "GB29 NWBK 6016 1331 9268 19");
    EXPECT_EQ(record.value("Account name"), "Jane Smith");
}

TEST(BankScan, OutsideTextIsBounded)
{
    // The details come after 10,000 other lines, so they would be found if read() went through the
    // whole list. The second check puts them behind 4,096 blanks on one line, and holds whether
    // such a line is cut or skipped.
    QStringList lines(10'000, QStringLiteral("Statement line"));
    lines << "Sort code 20-00-00"
          << "Account number 12345678";
    EXPECT_TRUE(VaultBankScan::read(lines).isEmpty());
    EXPECT_TRUE(VaultBankScan::read({QString(4096, u' ') + "Sort code 20-00-00 Account number 12345678"}).isEmpty());
}
