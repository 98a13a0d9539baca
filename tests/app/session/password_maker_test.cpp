#include "app/session/PasswordMaker.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

TEST(PasswordMaker, ShapeAndAlphabet)
{
    static const QRegularExpression shape(
        QStringLiteral("^[a-hjkmnp-zA-HJ-NP-Z2-9]{6}-[a-hjkmnp-zA-HJ-NP-Z2-9]{6}-[a-hjkmnp-zA-HJ-NP-Z2-9]{6}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString password = PasswordMaker::make();
        ASSERT_EQ(password.size(), 20);
        EXPECT_TRUE(shape.match(password).hasMatch()) << password.toStdString();
        seen.insert(password);
    }
    EXPECT_EQ(seen.size(), 200);
    EXPECT_EQ(QString::fromUtf16(PasswordMaker::alphabet).size(), PasswordMaker::alphabetSize);
}

TEST(PasswordMaker, BytesPastTheLastWholeRoundAreDrawnAgain)
{
    // 220..255 would wrap onto the first 36 characters; they must be skipped, not mapped.
    QList<QByteArray> rounds = {
        QByteArray("\xdc\xff\x00\x36\xdb\x01\xe0\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 18),
        QByteArray("\xfa\xfb\x37\x6e\x0d", 5),
    };
    QList<int> asked;
    const QString password = PasswordMaker::make([&](int count) {
        asked << count;
        return rounds.takeFirst();
    });
    // 0 -> a, 54 -> 9, 219 = 3*55+54 -> 9, then 1..12; the second round fills the last three
    // (55 and 110 -> a, 13 -> q).
    EXPECT_EQ(password, QStringLiteral("a99bcd-efghjk-mnpaaq"));
    EXPECT_EQ(asked, (QList<int> {18, 3}));
}

TEST(PasswordMaker, EveryCharacterIsEquallyLikely)
{
    // A source that runs through every byte value in turn: 110 passwords take 1,980 characters,
    // exactly nine rounds of the 220 usable values, so an unbiased maker uses every character 36
    // times. Mapping all 256 values modulo 55 would favour the first 36 characters.
    int next = 0;
    const auto cycling = [&](int count) {
        QByteArray out;
        for (int i = 0; i < count; ++i)
            out += char(next++ % 256);
        return out;
    };
    QHash<QChar, int> counts;
    for (int run = 0; run < 110; ++run) {
        for (QChar c : PasswordMaker::make(cycling))
            if (c != QLatin1Char('-'))
                ++counts[c];
    }
    ASSERT_EQ(counts.size(), PasswordMaker::alphabetSize);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        EXPECT_EQ(it.value(), 36) << QString(it.key()).toStdString();
}
