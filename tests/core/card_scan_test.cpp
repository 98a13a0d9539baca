#include "core/cards/VaultCardScan.h"

#include <gtest/gtest.h>

namespace {

using ScanFound = VaultCardScan::Found;
using Fields = QMap<QString, QString>;

const QString zone1 = QStringLiteral("P<GBRSMITH<<JOHN<PAUL<<<<<<<<<<<<<<<<<<<<<<<");
const QString zone2 = QStringLiteral("1234567897GBR8503150M3101012<<<<<<<<<<<<<<02");

} // namespace

TEST(CardScan, PassportZones)
{
    const Fields john {{"Full name", "John Paul Smith"}, {"Number", "123456789"}, {"Nationality", "GBR"},
        {"Date of birth", "15/03/1985"}, {"Expires", "01/01/2031"}, {"Issued by", "GBR"}};
    // The zone wins whatever the hint, and spaces inserted by recognition are ignored.
    EXPECT_EQ(VaultCardScan::read({"PASSPORT", zone1, zone2}, VaultCardKind::bank),
        (ScanFound {VaultCardKind::passport, john}));
    EXPECT_EQ(VaultCardScan::read(
                  {"P<GBR SMITH<<JOHN<PAUL <<<<<<<<<<<<<<<<<<<<<<<", "12345678 97GBR8503150M3101012<<<<<<<<<<<<<<02"}),
        (ScanFound {VaultCardKind::passport, john}));

    // A second line shorter than 44 characters is no zone; the other readers run.
    const ScanFound cut = VaultCardScan::read({zone1, zone2.left(43)});
    EXPECT_EQ(cut.kind, VaultCardKind::other);

    const auto zone = VaultCardScan::mrz(
        {"P<<<<SMITH<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<", "X<<<<<<<<<<<<3001011<301017<<<<<<<<<<<<<<<<<"});
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->fields,
        (Fields {{"Full name", "Smith"}, {"Number", "X"}, {"Nationality", ""}, {"Date of birth", "01/01/2030"},
            {"Expires", "17/10/2030"}}));
    // Dates whose year is not two digits stay as read.
    const auto odd = VaultCardScan::mrz({zone1, "1234567897GBRAB03150M3101012<<<<<<<<<<<<<<02"});
    EXPECT_EQ(odd->fields.value("Date of birth"), "AB0315");
}

TEST(CardScan, DrivingLicences)
{
    const QStringList lines {"DRIVING LICENCE", "1. SMITH", "2. JANE MARY", "3. 01.02.1980 UNITED KINGDOM",
        "4a. 01.02.2020", "4b. 01.02.2030", "4c. DVLA", "5. SMITH 80 20 10 JM9AB", "9. AM/A/B", "4B. 01.01.1999"};
    const Fields expected {{"Full name", "Jane Mary Smith"}, {"Date of birth", "01.02.1980"}, {"Expires", "01.02.2030"},
        {"Issued by", "DVLA"}, {"Number", "SMITH802010JM9AB"}, {"Categories", "AM/A/B"}};
    EXPECT_EQ(VaultCardScan::read(lines), (ScanFound {VaultCardKind::drivingLicence, expected}));
    EXPECT_EQ(VaultCardScan::read({}, VaultCardKind::drivingLicence), (ScanFound {VaultCardKind::drivingLicence, {}}));
    EXPECT_EQ(VaultCardScan::read({}), (ScanFound {VaultCardKind::other, {}}));

    // "DRIVER" anywhere decides without a hint; with the bank hint a valid number decides.
    const QStringList card {"DRIVER REWARDS", "4242 4242 4242 4242"};
    EXPECT_EQ(VaultCardScan::read(card).kind, VaultCardKind::drivingLicence);
    EXPECT_EQ(VaultCardScan::read(card, VaultCardKind::bank).kind, VaultCardKind::bank);
}

TEST(CardScan, PaymentCards)
{
    const QStringList lines {"Lloyds Bank", "Visa Debit", "4242 4242", "4242 4242", "VALID FROM 01/20",
        "VALID THRU 09/28", "JANE M DOE", "242", "737"};
    const Fields expected {{"Card number", "4242 4242 4242 4242"}, {"Expires", "09/28"}, {"Name on card", "Jane M Doe"},
        {"Bank", "Lloyds Bank"}, {"Security code", "737"}};
    EXPECT_EQ(VaultCardScan::read(lines), (ScanFound {VaultCardKind::bank, expected}));

    const struct {
        QStringList lines;
        std::optional<QString> number;
    } numbers[] = {
        {{"4242-4242-4242-4242"}, "4242424242424242"},
        {{"4242 4242", "4242 4242"}, "4242424242424242"},
        {{"4242-4242", "4242 4242"}, std::nullopt}, // a hyphen spoils a pair
        {{"4242 4242 4242 4241"}, std::nullopt},
        {{"\u0664\u0662\u0664\u0662 \u0664\u0662\u0664\u0662 \u0664\u0662\u0664\u0662 \u0664\u0662\u0664\u0662"},
            "\u0664\u0662\u0664\u0662\u0664\u0662\u0664\u0662\u0664\u0662\u0664\u0662\u0664\u0662\u0664\u0662"},
    };
    for (const auto& c : numbers)
        EXPECT_EQ(VaultCardScan::cardNumber(c.lines), c.number) << c.lines.join('|').toStdString();

    EXPECT_EQ(VaultCardScan::expiry({"12/2029"}), "12/29");
    EXPECT_EQ(VaultCardScan::expiry({"VALID 09/28 THRU 01/20"}), "09/28");
    EXPECT_EQ(VaultCardScan::expiry({"13/28 112/28"}), std::nullopt);
    // A letter read where an expiry's digit is: the shape says which digit.
    const std::pair<const char*, std::optional<QString>> misread[] = {
        {"VALID THRUQ8/29", "08/29"},
        {"VALID THRU O8/2O", "08/20"},
        {"VALID THRU 1I/3O", "11/30"},
        {"EXPIRES 0S/2B", "05/28"},
        {"12/2O29", "12/29"},
        {"DI/QO", std::nullopt}, // no digit at all: not a date
        {"REF SB/1Q", std::nullopt}, // one digit only
    };
    for (const auto& [line, date] : misread)
        EXPECT_EQ(VaultCardScan::expiry({QString::fromLatin1(line)}), date) << line;

    const struct {
        const char* line;
        const char* holder; // nullptr: not a holder
    } holders[] = {
        {"JOHN SMITH", "John Smith"},
        {"O'NEIL-JONES ANN", "O'neil-jones Ann"},
        {"Visa Debit", nullptr},
        {"JOHN", nullptr},
        {"MR JOHN A B SMITH", nullptr},
        {"VALID THRU", nullptr},
        {"HSBC PREMIER", nullptr},
        {"JOHN SMITH 2", nullptr},
        // The network's logo or the card's tier read on the name's line.
        {"LAYLA HADDAD VISA", "Layla Haddad"},
        {"LAYLA HADDAD VISA DEBIT", "Layla Haddad"},
        {"LAYLA HADDAD VI SA", "Layla Haddad"},
        {"JOHN VISA", nullptr},
        {"VISA DEBIT", nullptr},
    };
    for (const auto& c : holders) {
        const auto found = VaultCardScan::holder({QString::fromUtf8(c.line)});
        EXPECT_EQ(found, c.holder ? std::optional<QString>(QString::fromUtf8(c.holder)) : std::nullopt) << c.line;
    }

    EXPECT_EQ(VaultCardScan::securityCode({"0005", "1234"}, "378282246310005"), "1234");
    EXPECT_EQ(VaultCardScan::securityCode({"123"}, "378282246310005"), std::nullopt);
    EXPECT_EQ(VaultCardScan::securityCode({"005", "  481 "}, "4000000000000005"), "481");
}

TEST(CardScan, OtherCards)
{
    // A number that fails the check makes no payment card; the line's numbers stay as printed.
    const QStringList lines {"Clubcard", "TESCO 2024", "6340 1234 5678 9012", "JANE DOE", "EXPIRES 05/27"};
    const Fields expected {
        {"Programme", "Clubcard"}, {"Number", "6340 1234 5678 9012"}, {"Member", "Jane Doe"}, {"Expires", "05/27"}};
    EXPECT_EQ(VaultCardScan::read(lines), (ScanFound {VaultCardKind::other, expected}));
    EXPECT_EQ(VaultCardScan::read(lines, VaultCardKind::loyalty).kind, VaultCardKind::loyalty);
    // The bank hint without a valid number is still read as another card, of kind bank.
    EXPECT_EQ(VaultCardScan::read(lines, VaultCardKind::bank), (ScanFound {VaultCardKind::bank, expected}));
    // Short numbers are no number; the longest wins and the first of equals.
    EXPECT_EQ(VaultCardScan::read({"Gym 12345", "No. 123456", "ID 654321"}).fields.value("Number"), "123456");
}

TEST(CardScan, OutsideTextIsBounded)
{
    QStringList many(20'000, QStringLiteral("x"));
    many << QStringLiteral("4242 4242 4242 4242");
    EXPECT_EQ(VaultCardScan::read(many).kind, VaultCardKind::other);
}
