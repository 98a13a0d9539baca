/*
 * Checks the text form of a 128-bit key in both directions. The first test turns random keys into
 * text and back and pins the two extreme keys; the second takes one key's text apart and rebuilds
 * it in layouts that must parse and in variants that must not. Both depend on 26 symbols of five
 * bits each, 130 bits for 128, which leaves two spare bits at the end.
 */
#include "core/crypto/SecretKey.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(SecretKey, TextFormRoundTrips)
{
    for (int i = 0; i < 50; ++i) {
        const SecretKey key = SecretKey::make();
        const QString text = key.text();
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^QV1-[A-Z2-9]{5}-[A-Z2-9]{5}-[A-Z2-9]{5}-[A-Z2-9]{5}-[A-Z2-9]{6}$"))
                .match(text)
                .hasMatch())
            << text.toStdString();
        EXPECT_TRUE(QStringLiteral("AEJNSW26").contains(text.back())) << text.toStdString();
        EXPECT_EQ(SecretKey::fromText(text), key);
    }
    EXPECT_EQ(SecretKey::fromBytes(QByteArray(16, '\0'))->text(), "QV1-AAAAA-AAAAA-AAAAA-AAAAA-AAAAAA");
    // The final three one bits followed by two zeros make 11100, index 28, hence the closing 6
    // instead of a 9.
    EXPECT_EQ(SecretKey::fromBytes(QByteArray(16, '\xff'))->text(), "QV1-99999-99999-99999-99999-999996");
    EXPECT_FALSE(SecretKey::fromBytes(QByteArray(15, '\0')));
    EXPECT_FALSE(SecretKey::fromBytes(QByteArray(17, '\0')));
}

TEST(SecretKey, ParsingForgivesLayoutAndRefusesLookAlikes)
{
    const SecretKey key = SecretKey::make();
    const QString text = key.text();
    const QString bare = text.mid(4).remove(QLatin1Char('-'));
    const QString forgiven[] = {
        text.toLower(),
        bare,
        QString(text).replace(QLatin1Char('-'), QLatin1Char(' ')),
        bare.left(3) + QStringLiteral(" - ") + bare.mid(3, 11) + QStringLiteral(".\n") + bare.mid(14),
        QStringLiteral("qv1") + bare,
    };
    for (const QString& t : forgiven)
        EXPECT_EQ(SecretKey::fromText(t), key) << t.toStdString();

    const QString refused[] = {
        bare.left(25), // 25 symbols
        bare + QLatin1Char('A'), // 27 symbols
        bare.left(10) + QLatin1Char('0') + bare.mid(11), // look-alikes are not mapped
        bare.left(10) + QLatin1Char('1') + bare.mid(11),
        bare.left(10) + QLatin1Char('I') + bare.mid(11),
        bare.left(10) + QLatin1Char('O') + bare.mid(11),
        bare.left(10) + QChar(0x00C9) + bare.mid(11), // an accented letter
        bare.left(10) + QChar(0x0663) + bare.mid(11), // an Arabic-Indic digit
        bare.left(25) + QLatin1Char('B'), // the two trailing bits must be zero
        QString(),
    };
    for (const QString& t : refused)
        EXPECT_FALSE(SecretKey::fromText(t)) << t.toStdString();
}
