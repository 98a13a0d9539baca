/*
 * Checks the four words derived from two keys, which both sides must compute alike. The word list
 * is pinned first, in content and order, since a digest byte is used directly as a position in it.
 * The second test then repeats the derivation by hand and compares.
 */
#include "core/crypto/SafetyWords.h"
#include "platform/crypto/Hash.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

TEST(SafetyWords, ListIsFixedAndPlain)
{
    const QStringList& list = SafetyWords::list();
    ASSERT_EQ(list.size(), 256);
    EXPECT_EQ(QSet<QString>(list.begin(), list.end()).size(), 256);
    const QRegularExpression plain(QStringLiteral("^[a-z]{3,8}$"));
    for (const QString& word : list)
        EXPECT_TRUE(plain.match(word).hasMatch()) << word.toStdString();
    // The list is part of what both sides compute: pin its order.
    EXPECT_EQ(list.first(), "oak");
    EXPECT_EQ(list.last(), "mustard");
    // The first 16 hex digits stand for 8 bytes of the digest of the joined list, so swapping,
    // replacing or respelling a word changes them.
    EXPECT_EQ(Crypto::sha256(list.join(QLatin1Char(' ')).toLatin1()).toHex().left(16), "7466109a898e2048");
}

// The digest covers a fixed prefix, then the agreement key, then the signing key, so swapping the
// keys changes the words. Flipping the lowest bit of the last key byte must change them too.
TEST(SafetyWords, WordsFollowTheDigestOfBothKeys)
{
    const QByteArray agree(32, '\x11'), sign(32, '\x22');
    const QStringList words = SafetyWords::words(agree, sign);
    ASSERT_EQ(words.size(), 4);
    const QByteArray digest = Crypto::sha256(QByteArray("QV1 safety") + agree + sign);
    // Each of the first four digest bytes picks one word. A byte runs from 0 to 255 and the list
    // has 256 words, so each byte fits. The cast is needed because char may be signed, and 0xff
    // would then index -1.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(words[i], SafetyWords::list()[static_cast<unsigned char>(digest[i])]);
    EXPECT_EQ(SafetyWords::words(agree, sign), words);
    EXPECT_NE(SafetyWords::words(sign, agree), words);
    QByteArray flipped = agree;
    flipped[31] = char(flipped[31] ^ 1);
    EXPECT_NE(SafetyWords::words(flipped, sign), words);
}
