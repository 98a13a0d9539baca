#include "core/cards/VaultCardColours.h"
#include "core/cards/VaultCards.h"
#include "text/VaultL.h"

#include <gtest/gtest.h>

namespace {

using VaultCards::Problem;

QDateTime utc(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::UTC);
}

} // namespace

TEST(CardNumbers, NetworkOfEveryPrefix)
{
    const struct {
        const char* number;
        const char* network; // nullptr: none
    } cases[] = {
        {"", nullptr}, {"4", "Visa"}, {"5", nullptr}, {"6", nullptr}, {"34", "American Express"},
        {"3782 822463 10005", "American Express"}, {"222", nullptr}, {"2221", "Mastercard"},
        {"2720 9999", "Mastercard"}, {"5555 5555 5555 4444", "Mastercard"}, {"44064", "Visa"},
        {"4406470000000007", "mada"}, {"968211", "mada"}, {"4242-4242-4242-4242", "Visa"}, {"601", "Maestro"},
        {"6011111111111117", "Discover"}, {"645", "Discover"}, {"65", "Discover"}, {"3528", "JCB"}, {"3589", "JCB"},
        {"300", "Diners Club"}, {"36", "Diners Club"}, {"6200000000000005", "UnionPay"},
        {"6300000000000004", "Maestro"}, {"6361200000000006", "mada"}, {"50", "Maestro"}, {"70", nullptr},
        {"\u0664\u0662\u0664\u0662", "Visa"}, // Arabic-Indic 4242
    };
    for (const auto& c : cases) {
        const std::optional<VaultCards::Network> network = VaultCards::network(QString::fromUtf8(c.number));
        EXPECT_EQ(network ? network->name : QString(), c.network ? QString::fromUtf8(c.network) : QString())
            << c.number;
    }
    EXPECT_EQ(VaultCards::madaPrefixes().size(), 94);
}

TEST(CardNumbers, ProblemsAndLuhn)
{
    const struct {
        const char* number;
        std::optional<Problem> problem;
    } cases[] = {
        {"4242 4242 4242 4242", std::nullopt},
        {"42424242424", Problem::tooShort()},
        {"12345678901", Problem::tooShort()},
        {"400000000000006", Problem::wrongLength("Visa", {13, 16, 19})},
        {"4000000000000001", Problem::checkDigit()},
        {"4242 4242 4242 4224", Problem::checkDigit()}, // two digits swapped
        {"4000000000006", std::nullopt},
        {"4000000000000000006", std::nullopt},
        {"3782 822463 10005", std::nullopt},
        {"900000000001", std::nullopt}, // no network, check digit right
        {"90000000000000000001", Problem::checkDigit()}, // no network, 20 digits
        {"5555555555554444 1", Problem::wrongLength("Mastercard", {16})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VaultCards::problem(QString::fromUtf8(c.number)), c.problem) << c.number;
    EXPECT_FALSE(VaultCards::luhn("00000000000")); // 11 digits, sum 0
    EXPECT_FALSE(VaultCards::luhn("00000000000000000000")); // 20 digits
    EXPECT_TRUE(VaultCards::luhn("000000000000"));
}

TEST(CardNumbers, DisplayGroups)
{
    const struct {
        const char* number;
        const char* shown;
    } cases[] = {
        {"", ""},
        {"378282246310005", "3782 822463 10005"},
        {"4000000000000000006", "4000 0000 0000 0000 006"},
        {"4242-4242 4242.4242", "4242 4242 4242 4242"},
        {"30569309025904", "3056 930902 5904"},
        {"900000000000000000001", "9000 0000 0000 0000 000 01"},
        {"42", "42"},
        {"55555", "5555 5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VaultCards::format(QString::fromUtf8(c.number)), QString::fromUtf8(c.shown)) << c.number;
}

TEST(CardNumbers, ProblemTextsInBothLanguages)
{
    const struct {
        Problem problem;
        const char* en;
        const char* ar;
    } cases[] = {
        {Problem::tooShort(), "That card number is too short.", "رقم البطاقة هذا قصير جداً."},
        {Problem::checkDigit(), "That card number doesn't add up: a digit may be wrong or two swapped.",
            "رقم البطاقة هذا غير صحيح: قد يكون رقم خاطئاً أو رقمان متبادلين."},
        {Problem::wrongLength("Visa", {13, 16, 19}),
            "Visa numbers have 13 or 16 or 19 digits. Check for a missing or extra digit.",
            "أرقام Visa من 13 أو 16 أو 19 رقماً. تحقّق من رقم ناقص أو زائد."},
    };
    for (const auto& c : cases) {
        VaultL::setArabicForTesting(false);
        EXPECT_EQ(VaultCards::say(c.problem), QString::fromUtf8(c.en));
        VaultL::setArabicForTesting(true);
        EXPECT_EQ(VaultCards::say(c.problem), QString::fromUtf8(c.ar));
    }
    VaultL::setArabicForTesting(std::nullopt);
}

TEST(CardExpiry, ReadingTheLastSecondOfTheMonth)
{
    const struct {
        const char* text;
        std::optional<QDateTime> end;
    } cases[] = {
        {"12/26", utc(2026, 12, 31, 23, 59, 59)},
        {"12-26", utc(2026, 12, 31, 23, 59, 59)},
        {"12 26", utc(2026, 12, 31, 23, 59, 59)},
        {"12.2026", utc(2026, 12, 31, 23, 59, 59)},
        {"  1/27  ", utc(2027, 1, 31, 23, 59, 59)},
        {"02/28", utc(2028, 2, 29, 23, 59, 59)},
        {"\u0661\u0662/\u0662\u0666", utc(2026, 12, 31, 23, 59, 59)},
        {"06/026", utc(26, 6, 30, 23, 59, 59)},
        {"1226", std::nullopt},
        {"12/26/27", std::nullopt},
        {"00/26", std::nullopt},
        {"13/26", std::nullopt},
        {"12", std::nullopt},
        {"", std::nullopt},
        {"12/99999999999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VaultCards::expiry(QString::fromUtf8(c.text)), c.end) << c.text;
}

TEST(CardExpiry, StateAtItsBoundaries)
{
    using S = VaultCards::ExpiryState;
    const QDateTime last = utc(2026, 12, 31, 23, 59, 59);
    const struct {
        const char* text;
        QDateTime now;
        S state;
    } cases[] = {
        {"12/26", last, S::soon},
        {"12/26", last.addSecs(1), S::expired},
        {"12/26", last.addSecs(-5'184'000), S::fine},
        {"12/26", last.addSecs(-5'183'999), S::soon},
        {"13/26", last, S::unreadable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VaultCards::expiryState(QString::fromUtf8(c.text), c.now), c.state) << c.now.toString().toStdString();
}

TEST(CardTitle, NetworkComesFromTheCardRules)
{
    const auto card = [](const char* number) {
        return VaultRecord(VaultRecord::Kind::card, {}, QList<VaultRecord::Field> {{"Card number", number}});
    };
    EXPECT_EQ(VaultCardTitle::make(card("4406 4700 0000 0007")), QStringLiteral("mada \u00B70007"));
    EXPECT_EQ(VaultCardTitle::make(card("3782 822463 10005")), QStringLiteral("American Express \u00B70005"));
    EXPECT_EQ(VaultCardTitle::make(card("700")), QStringLiteral("Bank card"));
}
