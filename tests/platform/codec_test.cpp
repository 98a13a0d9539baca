/*
 * Checks the base64, base64url, base32 and hex codecs against fixed vectors, against Qt's base64
 * encoder and by round trip. A decoder given a string answers with a value that tests false on
 * refusal, while the base64 form that writes into a caller's buffer answers with the byte count or
 * -1. Decoding is strict, so one byte string has one base64 spelling.
 */
#include "platform/Codec.h"

#include <gtest/gtest.h>

// RFC 4648 section 10 test vectors, both ways, for every codec.
TEST(Codec, Rfc4648Vectors)
{
    struct Case {
        const char* plain;
        const char* b64;
        const char* b32;
        const char* b16;
    };
    const Case cases[] = {
        {"", "", "", ""},
        {"f", "Zg==", "MY======", "66"},
        {"fo", "Zm8=", "MZXQ====", "666f"},
        {"foo", "Zm9v", "MZXW6===", "666f6f"},
        {"foob", "Zm9vYg==", "MZXW6YQ=", "666f6f62"},
        {"fooba", "Zm9vYmE=", "MZXW6YTB", "666f6f6261"},
        {"foobar", "Zm9vYmFy", "MZXW6YTBOI======", "666f6f626172"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        const QByteArray plain(c.plain);
        EXPECT_EQ(Codec::base64(plain), QLatin1String(c.b64));
        EXPECT_EQ(Codec::fromBase64(QString::fromLatin1(c.b64)), plain);
        EXPECT_EQ(Codec::base32(plain), QLatin1String(c.b32));
        EXPECT_EQ(Codec::fromBase32(QString::fromLatin1(c.b32)), plain);
        EXPECT_EQ(Codec::hex(plain), QLatin1String(c.b16));
        EXPECT_EQ(Codec::fromHex(QString::fromLatin1(c.b16)), plain);
        // The url form is the same text without padding, so "Zg==" becomes "Zg". No vector holds
        // '+' or '/', so the symbols in which the two alphabets differ are not reached here.
        QString url = QString::fromLatin1(c.b64);
        url.remove(QLatin1Char('='));
        EXPECT_EQ(Codec::base64url(plain), url);
        EXPECT_EQ(Codec::fromBase64url(url), plain);
    }
}

TEST(Codec, Base64OfEveryLengthAndEveryBadPlace)
{
    // Every length of a group and a tail, against Qt's own encoder, both forms of the decoder.
    QByteArray bytes;
    for (int length = 0; length <= 40; ++length) {
        const QByteArray text = bytes.toBase64();
        EXPECT_EQ(Codec::base64(bytes), QString::fromLatin1(text));
        EXPECT_EQ(Codec::fromBase64(QString::fromLatin1(text)), bytes) << length;
        char out[64];
        EXPECT_EQ(Codec::fromBase64(std::string_view(text.constData(), size_t(text.size())), out, 64), bytes.size());
        EXPECT_EQ(QByteArray(out, bytes.size()), bytes);
        bytes.append(char(length * 37 + 11));
    }
    // A symbol outside the alphabet is refused wherever it stands: in a whole group or the tail.
    const QByteArray good = QByteArray("twenty-four bytes of it!").toBase64();
    // Twenty-four bytes encode to 32 symbols with no '=', so every position replaced is a data
    // symbol. '-' and '_' belong to the url alphabet only, and '\x80' is negative where char is
    // signed.
    for (const char bad : {'-', '_', ' ', '\x80', '\0'})
        for (qsizetype at = 0; at < good.size(); ++at) {
            QByteArray text = good;
            text[at] = bad;
            EXPECT_FALSE(Codec::fromBase64(std::string_view(text.constData(), size_t(text.size())))) << at;
        }
}

TEST(Codec, RefusesWhatIsNotCanonical)
{
    // "Zh==" has the right shape, but 'h' is 33, binary 100001, and leaves the unused low bits at
    // 0001; only "Zg==" spells "f".
    const char* badBase64[] = {"Zg=", "Zg", "Zh==", "Z g==", "Zm9v\n", "Zm9v====", "Zm=v", "Zm9-", "===="};
    char out[8];
    for (const char* t : badBase64) {
        EXPECT_FALSE(Codec::fromBase64(QString::fromLatin1(t))) << t;
        EXPECT_EQ(Codec::fromBase64(std::string_view(t), out, qsizetype(sizeof out)), -1) << t;
    }
    // The buffer form takes only what fits.
    EXPECT_EQ(Codec::fromBase64(std::string_view("Zm9vYmFy"), out, 6), 6);
    EXPECT_EQ(QByteArray(out, 6), QByteArray("foobar"));
    EXPECT_EQ(Codec::fromBase64(std::string_view("Zm9vYmFy"), out, 5), -1);
    const char* badUrl[] = {"Zg==", "Z", "Zh", "Zm9v+"};
    for (const char* t : badUrl)
        EXPECT_FALSE(Codec::fromBase64url(QString::fromLatin1(t))) << t;
    // Lower case is refused here. "MZ" fails for its leftover bits, 01, and not for the absent
    // padding.
    const char* badBase32[] = {"MY=====", "mzxw6===", "MZXW6Y1=", "M=======", "MZ", "MZXW6YR="};
    for (const char* t : badBase32)
        EXPECT_FALSE(Codec::fromBase32(QString::fromLatin1(t))) << t;
    EXPECT_EQ(Codec::fromBase32(QStringLiteral("MZXW6YQ")), QByteArray("foob")); // unpadded is fine
    const char* badHex[] = {"6", "6g", "66 6f"};
    for (const char* t : badHex)
        EXPECT_FALSE(Codec::fromHex(QString::fromLatin1(t))) << t;
}

TEST(Codec, RoundTripsEveryLengthAndByte)
{
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    for (int length = 0; length <= 70; ++length) {
        // The modulus keeps the slice inside the 256 bytes: length 7 gives 259 % 249 = 10, so
        // bytes 10 to 16.
        const QByteArray slice = all.mid((length * 37) % (256 - length), length); // varied bytes per length
        SCOPED_TRACE(length);
        EXPECT_EQ(Codec::base64(slice).size(), (length + 2) / 3 * 4);
        EXPECT_EQ(Codec::fromBase64(Codec::base64(slice)), slice);
        EXPECT_EQ(Codec::fromBase64url(Codec::base64url(slice)), slice);
        EXPECT_EQ(Codec::fromBase32(Codec::base32(slice)), slice);
        EXPECT_EQ(Codec::fromBase32(Codec::base32(slice, false)), slice);
        EXPECT_EQ(Codec::fromHex(Codec::hex(slice).toUpper()), slice);
    }
    EXPECT_EQ(Codec::fromBase64(Codec::base64(all)), all);
    // The bits fall into 62, 63 and 60, so this reaches both url-only symbols, '-' and '_', and
    // then '8'.
    EXPECT_EQ(Codec::base64url(QByteArray("\xfb\xff", 2)), "-_8");
}
