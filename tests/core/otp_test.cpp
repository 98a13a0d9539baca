/*
 * Checks time-based one-time codes from both ends: the code computed for a given moment, and the
 * setup read from typed text or an otpauth link. The code tests fill in a VaultOTP by hand and
 * convert Unix times to the clock it expects, while the parsing tests start from text and compare
 * the fields that come out. An unusable secret gives no setup at all, but an unusable digit count,
 * period or algorithm falls back to 6, 30 or SHA-1. No state is shared, so the tests can run in
 * any order.
 */
#include "core/logins/VaultOTP.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

namespace {

using Algorithm = VaultOTP::Algorithm;

// The code under test counts seconds from a different starting point than Unix time, so each Unix
// time is shifted before it is passed in.
double unix(double seconds)
{
    return seconds - Clock::unixOffset;
}

// The period keeps its default, and the expected values below hold for 30 seconds. Eight digits is
// the default here because the published vectors have eight.
VaultOTP setup(const QByteArray& secret, Algorithm algorithm, int digits = 8)
{
    VaultOTP otp;
    otp.secret = secret;
    otp.algorithm = algorithm;
    otp.digits = digits;
    return otp;
}

} // namespace

TEST(OTP, Rfc6238Vectors)
{
    // Each hash has its own seed, as long as its output: 20, 32 and 64 bytes. Using one seed for
    // all three would give other codes.
    const QByteArray seed20 = "12345678901234567890";
    const QByteArray seed32 = "12345678901234567890123456789012";
    const QByteArray seed64 = "1234567890123456789012345678901234567890123456789012345678901234";
    // The second and third times are two seconds apart but fall in neighbouring steps: 1111111109
    // / 30 rounds down to 37037036, and 1111111111 / 30 to 37037037. The last time doesn't fit in
    // 32 bits, so it fails if seconds are cut to that size.
    const struct {
        double time;
        const char* sha1;
        const char* sha256;
        const char* sha512;
    } vectors[] = {
        {59, "94287082", "46119246", "90693936"},
        {1111111109, "07081804", "68084774", "25091201"},
        {1111111111, "14050471", "67062674", "99943326"},
        {1234567890, "89005924", "91819424", "93441116"},
        {2000000000, "69279037", "90698825", "38618901"},
        {20000000000, "65353130", "77737706", "47863826"},
    };
    for (const auto& v : vectors) {
        EXPECT_EQ(setup(seed20, Algorithm::sha1).code(unix(v.time)), v.sha1);
        EXPECT_EQ(setup(seed32, Algorithm::sha256).code(unix(v.time)), v.sha256);
        EXPECT_EQ(setup(seed64, Algorithm::sha512).code(unix(v.time)), v.sha512);
    }
    // Six digits are the last six of the same number, leading zeros kept.
    EXPECT_EQ(setup(seed20, Algorithm::sha1, 6).code(unix(1111111109)), "081804");
}

TEST(OTP, SecondsLeft)
{
    VaultOTP otp = setup("12345678901234567890", Algorithm::sha1);
    // A step that has just begun has its full 30 seconds left, not 0. Fractions round up, so the
    // 0.1 seconds left at 89.9 count as 1.
    EXPECT_EQ(otp.secondsLeft(unix(60)), 30);
    EXPECT_EQ(otp.secondsLeft(unix(61)), 29);
    EXPECT_EQ(otp.secondsLeft(unix(89.9)), 1);
}

TEST(OTP, Base32AsPeopleTypeIt)
{
    // 16 characters of 5 bits each make 80 bits, exactly 10 bytes with nothing to spare.
    const QByteArray plain = *VaultOTP::base32(u"JBFHX9CSUMMI2IFV");
    EXPECT_EQ(plain, QByteArray("Hello!\xde\xad\xbe\xef"));
    for (const char16_t* variant :
        {u"jbswy3dpehpk3pxp", u"JBSW Y3DP EHPK 3PXP", u"JBSW-Y3DP-EHPK-3PXP", u"JBFHX9CSUMMI2IFV===="})
        EXPECT_EQ(VaultOTP::base32(QStringView(variant)), plain) << QString::fromUtf16(variant).toStdString();
    // 0, 1, 8 and 9 are outside the Base32 alphabet and are not read as similar letters. The
    // 15-character secret carries just 9 whole bytes, and the last two hold no characters once
    // separators and padding are gone.
    for (const char16_t* refused : {u"JBSWY3DPEHPK3PX0", u"JBRUF4RFHVWA9RB8", u"JBSWY3DPEHPK3PX8", u"JBSWY3DPEHPK3PX9",
             u"JBSWY3DPEHPK3PX", u"", u" - = "})
        EXPECT_EQ(VaultOTP::base32(QStringView(refused)), std::nullopt) << QString::fromUtf16(refused).toStdString();
    // Spare bits at the end count for nothing, whatever their value.
    EXPECT_EQ(VaultOTP::base32(u"JBFHX9CSUMMI2IFVJ"), plain);
    // 23 characters make 115 bits, which is 14 bytes and 3 spare bits. The final 7 is 11111 and
    // the final 4 is 11100, so they differ just in the spare bits.
    EXPECT_EQ(VaultOTP::base32(u"JBFHX9CSUMMI2IFVJBSWY37"), *VaultOTP::base32(u"JBFHX9CSUMMI2IFVJBSWY34"));
}

TEST(OTP, BareSecrets)
{
    const auto otp = VaultOTP::parse(u"  jbsw y3dp ehpk 3pxp \n");
    ASSERT_TRUE(otp);
    EXPECT_EQ(otp->digits, 6);
    EXPECT_EQ(otp->period, 30);
    EXPECT_EQ(otp->algorithm, Algorithm::sha1);
    EXPECT_EQ(otp->issuer, std::nullopt);
    EXPECT_EQ(otp->account, std::nullopt);
    // 16 characters pass the length check, but with a space they carry fewer than 10 bytes.
    EXPECT_EQ(VaultOTP::parse(u"JBSWY3DP EHPK3PX"), std::nullopt);
    // The same 15 letters without the space are already too short for the length check.
    EXPECT_EQ(VaultOTP::parse(u"JBSWY3DPEHPK3PX"), std::nullopt);
}

TEST(OTP, LinkParameters)
{
    const QString base = QStringLiteral("otpauth://totp/Example:alice?secret=JBFHX9CSUMMI2IFV");
    // Digits from 6 to 8 and periods from 10 to 120 are accepted. Values outside go to the
    // default, not to the nearest limit: 9 digits become 6, and a period of 121 becomes 30. An
    // encoded space before the number spoils it, but an encoded plus sign doesn't. Names and
    // algorithms match in any case, and the first of two equal names wins.
    const struct {
        const char* query;
        int digits;
        int period;
        Algorithm algorithm;
    } cases[] = {
        {"", 6, 30, Algorithm::sha1},
        {"&digits=7", 7, 30, Algorithm::sha1},
        {"&digits=8", 8, 30, Algorithm::sha1},
        {"&digits=5", 6, 30, Algorithm::sha1},
        {"&digits=9", 6, 30, Algorithm::sha1},
        {"&digits=eight", 6, 30, Algorithm::sha1},
        {"&digits=%208", 6, 30, Algorithm::sha1},
        {"&digits=%2B8", 8, 30, Algorithm::sha1},
        {"&period=-30", 6, 30, Algorithm::sha1},
        {"&period=10", 6, 10, Algorithm::sha1},
        {"&period=120", 6, 120, Algorithm::sha1},
        {"&period=9", 6, 30, Algorithm::sha1},
        {"&period=121", 6, 30, Algorithm::sha1},
        {"&period=0", 6, 30, Algorithm::sha1},
        {"&period=soon", 6, 30, Algorithm::sha1},
        {"&algorithm=sha256", 6, 30, Algorithm::sha256},
        {"&ALGORITHM=SHA512", 6, 30, Algorithm::sha512},
        {"&algorithm=md5", 6, 30, Algorithm::sha1},
        {"&digits=8&digits=7", 8, 30, Algorithm::sha1},
    };
    for (const auto& c : cases) {
        const auto otp = VaultOTP::parse(base + QString::fromLatin1(c.query));
        ASSERT_TRUE(otp) << c.query;
        EXPECT_EQ(otp->digits, c.digits) << c.query;
        EXPECT_EQ(otp->period, c.period) << c.query;
        EXPECT_EQ(otp->algorithm, c.algorithm) << c.query;
    }
}

TEST(OTP, LinkSecretAndHost)
{
    EXPECT_TRUE(VaultOTP::parse(u"OTPAUTH://TOTP/x?secret=JBFHX9CSUMMI2IFV"));
    EXPECT_FALSE(VaultOTP::parse(u"otpauth://hotp/x?secret=JBFHX9CSUMMI2IFV&counter=1"));
    EXPECT_FALSE(VaultOTP::parse(u"otpauth:///x?secret=JBFHX9CSUMMI2IFV"));
    EXPECT_FALSE(VaultOTP::parse(u"otpauth://totp/x"));
    EXPECT_FALSE(VaultOTP::parse(u"otpauth://totp/x?secret"));
    // One character outside the alphabet refuses the whole link, because a secret has no default
    // to fall back to.
    EXPECT_FALSE(VaultOTP::parse(u"otpauth://totp/x?secret=JBRUF4RFHVWA9RB8"));
    EXPECT_FALSE(VaultOTP::parse(u"otpauth://totp/x y?secret=JBFHX9CSUMMI2IFV")); // not an address
    // The second secret is valid too, so this shows that the first one is taken, whatever the case
    // of its name.
    const auto first = VaultOTP::parse(u"otpauth://totp/x?Secret=JBFHX9CSUMMI2IFV&secret=GEZDGNBVGY3TQOJQGEZA");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->secret, *VaultOTP::base32(u"JBFHX9CSUMMI2IFV"));
    // Percent signs are decoded before Base32 is read, so the space and hyphen they stand for are
    // skipped like typed ones.
    const auto encoded = VaultOTP::parse(u"otpauth://totp/x?secret=JBSW%20Y3DP%2DEHPK3PXP");
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->secret, first->secret);
}

TEST(OTP, LinkLabels)
{
    // nullptr means the field is absent, while "" means it is present but empty. An issuer
    // parameter wins over the label, even without a value. The label splits at its first colon and
    // both parts are trimmed; if one part is empty, the other becomes the account. Twice-encoded
    // text goes from "%2541CME%253A%20jo" to "%41CME%3A jo" to "ACME: jo". A label that can't be
    // fully decoded is dropped, but the issuer parameter still counts.
    const struct {
        const char16_t* link;
        const char* issuer;
        const char* account;
    } cases[] = {
        {u"otpauth://totp/ACME%20Co:john@example.com?secret=JBFHX9CSUMMI2IFV", "ACME Co", "john@example.com"},
        {u"otpauth://totp/ACME:john?secret=JBFHX9CSUMMI2IFV&issuer=Acme%20Corp", "Acme Corp", "john"},
        {u"otpauth://totp/ACME:john?secret=JBFHX9CSUMMI2IFV&issuer", "", "john"},
        {u"otpauth://totp/john?secret=JBFHX9CSUMMI2IFV", nullptr, "john"},
        {u"otpauth://totp/?secret=JBFHX9CSUMMI2IFV", nullptr, nullptr},
        {u"otpauth://totp?secret=JBFHX9CSUMMI2IFV", nullptr, nullptr},
        {u"otpauth://totp/%2541CME%253A%20jo?secret=JBFHX9CSUMMI2IFV", "ACME", "jo"}, // encoded twice
        {u"otpauth://totp/100%25:jo?secret=JBFHX9CSUMMI2IFV", nullptr, nullptr}, // a lone "%" remains
        {u"otpauth://totp/100%25:jo?secret=JBFHX9CSUMMI2IFV&issuer=Shop", "Shop", nullptr},
        {u"otpauth://totp/%20ACME%09:%20john%20?secret=JBFHX9CSUMMI2IFV", "ACME", "john"},
        {u"otpauth://totp/:john?secret=JBFHX9CSUMMI2IFV", nullptr, "john"},
        {u"otpauth://totp/ACME:?secret=JBFHX9CSUMMI2IFV", nullptr, "ACME"},
        {u"otpauth://totp/a:b:c?secret=JBFHX9CSUMMI2IFV", "a", "b:c"},
    };
    for (const auto& c : cases) {
        const QString link = QString::fromUtf16(c.link);
        const auto otp = VaultOTP::parse(link);
        ASSERT_TRUE(otp) << link.toStdString();
        EXPECT_EQ(otp->issuer, c.issuer ? std::optional<QString>(QString::fromUtf8(c.issuer)) : std::nullopt)
            << link.toStdString();
        EXPECT_EQ(otp->account, c.account ? std::optional<QString>(QString::fromUtf8(c.account)) : std::nullopt)
            << link.toStdString();
    }
}

TEST(OTP, AlgorithmRawValues)
{
    // Raw values match in exact case, unlike the algorithm in a link, where "sha256" is accepted.
    EXPECT_EQ(VaultOTP::algorithmFromRaw(u"SHA256"), Algorithm::sha256);
    EXPECT_EQ(VaultOTP::algorithmFromRaw(u"sha256"), std::nullopt);
    EXPECT_EQ(VaultOTP::rawValue(Algorithm::sha512), "SHA512");
}
