#include "core/cards/VaultCardUses.h"
#include "text/VaultTime.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using VaultCardUses::Decimal;

double at(int y, int m, int d, int h = 12)
{
    return VaultTime::fromDateTime(QDateTime(QDate(y, m, d), QTime(h, 0), Qt::UTC));
}

VaultCardUse use(const QString& site, double when, std::optional<QString> amount = std::nullopt,
    std::optional<QString> currency = QStringLiteral("GBP"))
{
    VaultCardUse u(site, QUuid::createUuid(), when);
    u.amount = std::move(amount);
    u.currency = std::move(currency);
    return u;
}

Decimal dec(const char* text)
{
    return *Decimal::read(QString::fromLatin1(text));
}

} // namespace

TEST(CardUses, DecimalsAreExactAndBounded)
{
    const struct {
        const char* text;
        const char* read; // nullptr: unreadable
    } cases[] = {
        {"12.50", "12.5"},
        {"-12.50", "-12.5"},
        {"+3", "3"},
        {".5", "0.5"},
        {"5.", "5"},
        {"0.1000000000", "0.1"},
        {"999999999.999999", "999999999.999999"},
        {"1000000000", nullptr},
        {"0.0000001", nullptr},
        {"12,50", nullptr},
        {"1 000", nullptr},
        {"", nullptr},
        {"-", nullptr},
        {"1.2.3", nullptr},
        {"١٢", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<Decimal> read = Decimal::read(QString::fromUtf8(c.text));
        EXPECT_EQ(read ? read->text() : QString(), c.read ? QString::fromLatin1(c.read) : QString()) << c.text;
    }
    // Ten times 0.1 is exactly 1, as binary fractions would not give.
    Decimal sum;
    for (int i = 0; i < 10; ++i)
        sum += dec("0.1");
    EXPECT_EQ(sum, dec("1"));
    Decimal big {std::numeric_limits<qint64>::max() - 1};
    big += dec("5");
    EXPECT_EQ(big.micros, std::numeric_limits<qint64>::max());
}

TEST(CardUses, AddingKeepsTheNewestFiveHundred)
{
    VaultRecord card(VaultRecord::Kind::card, QStringLiteral("Visa"));
    for (int i = 0; i < 500; ++i)
        card = VaultCardUses::adding(use(QStringLiteral("shop%1").arg(i), 1000.0 + i), card);
    ASSERT_EQ(card.uses->size(), 500);
    EXPECT_EQ(card.uses->first().site, "shop499");

    const VaultRecord newer = VaultCardUses::adding(use(QStringLiteral("new"), 5000), card);
    EXPECT_EQ(newer.uses->size(), 500);
    EXPECT_EQ(newer.uses->first().site, "new");
    EXPECT_EQ(newer.uses->last().site, "shop1");

    const VaultRecord older = VaultCardUses::adding(use(QStringLiteral("old"), 1), card);
    EXPECT_EQ(older.uses, card.uses);
    EXPECT_EQ(older.title, card.title);

    // A use at the same instant as one already logged goes after it.
    VaultRecord two = VaultCardUses::adding(use(QStringLiteral("first"), 10), VaultRecord());
    two = VaultCardUses::adding(use(QStringLiteral("second"), 10), two);
    EXPECT_EQ(two.uses->at(0).site, "first");
}

TEST(CardUses, ReadingTheTotalOfAPage)
{
    const struct {
        const char* page;
        const char* amount; // nullptr: nothing
        const char* currency;
    } cases[] = {
        {"Total: £1,234.50", "1234.50", "GBP"},
        {"TOTAL 99 SAR", "99", "SAR"},
        {"total: usd 12", "12", "USD"},
        {"Total 1,000,000.5 €", "1000000.5", "EUR"},
        {"Order total: 12.00 GBP", "12.00", "GBP"},
        {"Subtotal £10.00\nDelivery £2.00\nTotal £12.00", "12.00", "GBP"},
        {"Total: 45 د.إ", "45", "AED"},
        {"Total amount: £5", nullptr, nullptr},
        {"Pay £5 now", nullptr, nullptr},
        {"Total 12 XYZ", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const auto found = VaultCardUses::amount(QString::fromUtf8(c.page));
        if (!c.amount) {
            EXPECT_EQ(found, std::nullopt) << c.page;
            continue;
        }
        EXPECT_EQ(found, (VaultCardUses::PageTotal {QString::fromUtf8(c.amount), QString::fromUtf8(c.currency)}))
            << c.page;
    }
}

TEST(CardUses, MonthsAddUpExactly)
{
    VaultCardUse refused = use(QStringLiteral("shop"), at(2026, 3, 2), QStringLiteral("100"));
    refused.refused = true;
    const QList<VaultCardUse> uses {
        use(QStringLiteral("a"), at(2026, 3, 1), QStringLiteral("0.10")),
        use(QStringLiteral("b"), at(2026, 3, 5), QStringLiteral("0.20")),
        use(QStringLiteral("c"), at(2026, 3, 9), QStringLiteral("twelve")),
        use(QStringLiteral("d"), at(2026, 3, 9), QStringLiteral("5"), QStringLiteral("USD")),
        use(QStringLiteral("e"), at(2026, 3, 9), QStringLiteral("1"), QStringLiteral("EUR")),
        use(QStringLiteral("f"), at(2026, 1, 9), QStringLiteral("7"), std::nullopt),
        // A currency typed with a "|" stays a currency of its own and moves no total.
        use(QStringLiteral("g"), at(2026, 1, 9), QStringLiteral("3"), QStringLiteral("GBP|2025-01")),
        refused,
    };
    const QList<VaultCardUses::Month> months = VaultCardUses::months(uses, QTimeZone::utc());
    const QList<VaultCardUses::Month> expected {
        {"2026-03", "USD", dec("5"), 1},
        {"2026-03", "GBP", dec("0.3"), 3},
        {"2026-03", "EUR", dec("1"), 1},
        {"2026-01", "GBP|2025-01", dec("3"), 1},
        {"2026-01", "", dec("7"), 1},
    };
    EXPECT_EQ(months, expected);
}

TEST(CardUses, SubscriptionsRepeatMonthAfterMonth)
{
    const QList<VaultCardUse> uses {
        use(QStringLiteral("stream.tv"), at(2026, 1, 3), QStringLiteral("10.00")),
        use(QStringLiteral("stream.tv"), at(2026, 2, 3), QStringLiteral("10.00")),
        use(QStringLiteral("stream.tv"), at(2026, 3, 3), QStringLiteral("10.99")),
        use(QStringLiteral("gym"), at(2026, 1, 3), QStringLiteral("10.00")),
        use(QStringLiteral("gym"), at(2026, 2, 3), QStringLiteral("12.00")),
        use(QStringLiteral("cafe"), at(2026, 3, 1), QStringLiteral("3.00")),
        use(QStringLiteral("cafe"), at(2026, 3, 20), QStringLiteral("3.00")),
        // The bound is included: 9 lies exactly a tenth below 10.
        use(QStringLiteral("books"), at(2026, 1, 3), QStringLiteral("9")),
        use(QStringLiteral("books"), at(2026, 2, 3), QStringLiteral("10"), QStringLiteral("EUR")),
        use(QStringLiteral("free"), at(2026, 1, 3), QStringLiteral("0")),
        use(QStringLiteral("free"), at(2026, 2, 3), QStringLiteral("0")),
    };
    const QList<VaultCardUses::Subscription> expected {
        {"books", dec("10"), "EUR"},
        {"stream.tv", dec("10.99"), "GBP"},
    };
    EXPECT_EQ(VaultCardUses::subscriptions(uses, QTimeZone::utc()), expected);
}

TEST(CardUses, SitesWhereTheCardWasFilled)
{
    VaultCardUse byHand = use(QStringLiteral("market"), 50);
    byHand.byHand = true;
    VaultCardUse refused = use(QStringLiteral("scam.example"), 60);
    refused.refused = true;
    const QList<VaultCardUse> uses {use(QStringLiteral("shop"), 10), use(QStringLiteral("books"), 20), byHand, refused,
        use(QStringLiteral("shop"), 30)};
    EXPECT_EQ(VaultCardUses::sites(uses), (QStringList {"shop", "books"}));
}

TEST(CardUses, CsvCellsCannotRunAsFormulas)
{
    VaultCardUse filled = use(QStringLiteral("@evil"), at(2026, 3, 1), QStringLiteral("-12.50"));
    filled.note = QStringLiteral("a \"gift\"");
    filled.forWhom = QStringLiteral("=1+1");
    VaultCardUse tab = use(QStringLiteral("\tcmd"), at(2026, 2, 1), std::nullopt, std::nullopt);
    tab.byHand = true;
    tab.note = QStringLiteral("\r+x");
    VaultCardUse refused = use(QStringLiteral("+shop"), at(2026, 1, 1), QStringLiteral("3"));
    refused.refused = true;
    refused.byHand = true;
    // 00:30 in Riyadh is still the day before in UTC.
    const double riyadh = VaultTime::fromDateTime(
        QDateTime(QDate(2026, 4, 2), QTime(0, 30), QTimeZone(QByteArrayLiteral("Asia/Riyadh"))));
    const QList<VaultCardUse> uses {refused, tab, filled, use(QStringLiteral("plain"), riyadh, QStringLiteral("1"))};
    EXPECT_EQ(VaultCardUses::csv(uses),
        "Date,Site,Amount,Currency,What for,For,How\n"
        "\"2026-04-01\",\"plain\",\"1\",\"GBP\",\"\",\"\",\"Filled by Rariv\"\n"
        "\"2026-03-01\",\"'@evil\",\"'-12.50\",\"GBP\",\"a \"\"gift\"\"\",\"'=1+1\",\"Filled by Rariv\"\n"
        "\"2026-02-01\",\"'\tcmd\",\"\",\"\",\"'\r+x\",\"\",\"Added by hand\"\n"
        "\"2026-01-01\",\"'+shop\",\"3\",\"GBP\",\"\",\"\",\"Refused\"\n");
    EXPECT_EQ(VaultCardUses::csv({}), "Date,Site,Amount,Currency,What for,For,How\n");
}

TEST(CardUses, TheCsvFileIsTheOwnersAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("uses.csv"));
    const QList<VaultCardUse> uses {use(QStringLiteral("shop"), at(2026, 3, 1), QStringLiteral("1"))};
    ASSERT_EQ(VaultCardUses::write(uses, path), std::nullopt);
    QFile file(path);
    EXPECT_EQ(file.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), VaultCardUses::csv(uses));
    EXPECT_NE(VaultCardUses::write(uses, dir.filePath(QStringLiteral("no/such/folder/uses.csv"))), std::nullopt);
}
