/*
 * Tests the messages that carry a vault handoff from computer to phone, without a socket. The
 * computer's offer yields a code, the code travels as link text, and the phone parses it and asks
 * with the token and its own public key. The answer seals the handoff for that key, and the phone
 * opens it with its private key and the scanned code. Refused lines surface as an exception whose
 * problem the tests compare, and a test clock moved by hand plays the offer's ageing.
 */
#include "platform/Codec.h"
#include "platform/crypto/Keys.h"
#include "sharing/VaultPhoneLink.h"

#include <gtest/gtest.h>

using namespace VaultPhoneLink;

namespace {

// The plus sign matters: a form-style query reader would turn it into a space, and the round trip
// below would then fail.
const QString phoneEmail = QStringLiteral("ana+phone@example.org");

// The offer is built from the clock, so the clock has to be declared first. Tests advance it
// afterwards to age the offer.
struct Clocked {
    TestClock clock = TestClock::at(QDateTime::fromMSecsSinceEpoch(1'000'000));
    Offer offer {clock};
    Handoff handoff {phoneEmail, QStringLiteral("QV1-ABCDE-FGHJK-LMNPQ-RSTUV-WXYZ23"), QStringLiteral("pässword")};
};

// The line from ask() ends in a newline, while answer() is given the line without it, so the last
// byte comes off here.
QByteArray request(const QByteArray& token, const QByteArray& phone)
{
    return ask(token, phone).chopped(1);
}

// Gives the problem carried by the Refused that act throws. If act returns normally, the failure
// is recorded before a placeholder is returned, so a case that expects damaged still fails. Other
// exception types pass through.
Problem refusedWith(const std::function<void()>& act)
{
    try {
        act();
    } catch (const Refused& refused) {
        return refused.problem();
    }
    ADD_FAILURE() << "not refused";
    return Problem::damaged;
}

QString b64(const QByteArray& bytes)
{
    return Codec::base64url(bytes);
}

} // namespace

TEST(PhoneLinkCode, WritesAndReadsBack)
{
    // Both byte fields are written without padding: 32 bytes become 43 characters and 16 bytes
    // become 22.
    const Code code {phoneEmail, {QStringLiteral("192.168.1.20"), QStringLiteral("10.0.0.5")}, 50123,
        QByteArray(32, '\x01'), QByteArray(16, '\x02')};
    const QString text = code.text();
    EXPECT_EQ(text,
        QStringLiteral("quenor-vault://link?v=2&email=ana+phone@example.org&hosts=192.168.1.20,10.0.0.5&port=50123"
                       "&mac=AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE&t=AgICAgICAgICAgICAgICAg"));
    EXPECT_EQ(Code::parse(text), code) << "the plus sign stays a plus sign";

    // Written raw, this address would split at the ampersand into an email of "a" and a separate
    // item b.
    Code odd = code;
    odd.email = QStringLiteral("a&b=c d@example.org");
    EXPECT_EQ(Code::parse(odd.text()), odd) << "characters a query needs escaped travel escaped";
}

TEST(PhoneLinkCode, RefusesBadTexts)
{
    const QString mac = b64(QByteArray(32, 'm'));
    const QString token = b64(QByteArray(16, 't'));
    const auto with = [&](const QString& items) {
        return QStringLiteral("quenor-vault://link?") + items;
    };
    // The cases below each spoil one part of this text. It is asserted to parse first, so that a
    // refusal can be put down to the spoiled part.
    const QString good = QStringLiteral("v=2&email=a@b&hosts=1.2.3.4&port=80&mac=") + mac + QStringLiteral("&t=") + token;
    ASSERT_TRUE(Code::parse(with(good)));
    // The first item of a name wins; other items are ignored.
    EXPECT_TRUE(Code::parse(with(good + QStringLiteral("&v=1&x=y"))));
    // These hosts stand ahead of the ones in the good text and so win over 1.2.3.4. The empty
    // parts around the commas are dropped, leaving one host.
    EXPECT_EQ(Code::parse(with(QStringLiteral("hosts=,5.6.7.8,&") + good))->hosts, QStringList {"5.6.7.8"});

    // Scheme and host must match in letter case too, and the version must be present and equal 2.
    // A hosts item of bare commas counts as no host. Port 70000 lies beyond the 16-bit limit of
    // 65535, and "8O" ends in a letter. The mac must decode to 32 bytes and the token to 16, so
    // one byte less is refused.
    const QString cases[] = {
        QStringLiteral("QUENOR-VAULT://link?") + good,
        QStringLiteral("quenor-vault://LINK?") + good,
        QStringLiteral("quenor-vault://linked?") + good,
        QStringLiteral("other://link?") + good,
        with(QString(good).replace(QStringLiteral("v=2"), QStringLiteral("v=1"))),
        with(QString(good).replace(QStringLiteral("v=2&"), QString())),
        with(QString(good).replace(QStringLiteral("v=2"), QStringLiteral("v"))),
        with(QString(good).replace(QStringLiteral("email=a@b"), QStringLiteral("email="))),
        with(QString(good).replace(QStringLiteral("hosts=1.2.3.4"), QStringLiteral("hosts=,,"))),
        with(QString(good).replace(QStringLiteral("port=80"), QStringLiteral("port=0"))),
        with(QString(good).replace(QStringLiteral("port=80"), QStringLiteral("port=70000"))),
        with(QString(good).replace(QStringLiteral("port=80"), QStringLiteral("port=-80"))),
        with(QString(good).replace(QStringLiteral("port=80"), QStringLiteral("port=8O"))),
        with(QString(good).replace(mac, b64(QByteArray(31, 'm')))),
        with(QString(good).replace(token, b64(QByteArray(15, 't')))),
        with(QString(good).replace(token, token + QStringLiteral(" "))),
    };
    for (const QString& text : cases)
        EXPECT_FALSE(Code::parse(text)) << text.toStdString();
}

TEST(PhoneLinkCode, Base64UrlTakesBothAlphabetsAndNothingMore)
{
    // Two characters hold 12 bits: one byte and four pad bits that must be zero. "AQ" is 000000
    // 010000, which gives 0x01 and clean pad bits, while "AR" ends in 0001 and is refused. A lone
    // "A" has 6 bits, too few for a byte. Empty text is a valid empty value, not a failure.
    const struct {
        const char* text;
        std::optional<QByteArray> bytes;
    } cases[] = {
        {"", QByteArray()},
        {"AQ", QByteArray("\x01")},
        {"-_8", QByteArray("\xfb\xff")},
        {"+/8", QByteArray("\xfb\xff")},
        {"A", std::nullopt},
        {"AQ ", std::nullopt},
        {"A Q", std::nullopt},
        {"AR", std::nullopt}, // pad bits set
        {"AQ*", std::nullopt},
        {"AQ===", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fromBase64URL(QString::fromLatin1(c.text)), c.bytes) << c.text;
    EXPECT_FALSE(Codec::fromBase64url(QStringLiteral("+/8"))) << "the strict decoder stays strict";
}

TEST(PhoneLinkAnswer, RefusalsInTheirOrder)
{
    Clocked c;
    const Crypto::KeyPair phone = Crypto::X25519::generate();
    const QByteArray token = c.offer.token();
    const QByteArray key = phone.publicKey;
    // The shape of both members is judged before the token is compared, so a 31-byte key with a
    // wrong token is damaged, not wrongToken. An empty or overlong token is still well-formed text
    // and therefore counts as wrong.
    const struct {
        const char* name;
        QByteArray line;
        Problem problem;
    } cases[] = {
        {"not JSON", "{", Problem::damaged},
        {"an array", "[]", Problem::damaged},
        {"a number member", R"({"phone":")" + b64(key).toLatin1() + R"(","t":1})", Problem::damaged},
        {"no token", R"({"phone":")" + b64(key).toLatin1() + R"("})", Problem::damaged},
        {"no key", R"({"t":")" + b64(token).toLatin1() + R"("})", Problem::damaged},
        {"token not base64url", request(token, key).replace(b64(token).toLatin1(), "!!"), Problem::damaged},
        {"31-byte key, right token", request(token, key.left(31)), Problem::damaged},
        {"31-byte key, wrong token", request(QByteArray(16, 'x'), key.left(31)), Problem::damaged},
        {"empty token", request({}, key), Problem::wrongToken},
        {"other token", request(QByteArray(16, 'x'), key), Problem::wrongToken},
        {"longer token", request(token + 'x', key), Problem::wrongToken},
    };
    for (const auto& test : cases)
        EXPECT_EQ(refusedWith([&] { answer(test.line, c.offer, c.handoff); }), test.problem) << test.name;

    // A low-order point passes the length check and fails only at agreement.
    EXPECT_THROW(answer(request(token, QByteArray(32, '\0')), c.offer, c.handoff), AgreementFailed);

    // Expiry is checked before the request is even read.
    c.clock.advance(lifetime);
    EXPECT_NO_THROW(answer(request(token, key), c.offer, c.handoff)) << "120 seconds is still good";
    // The limit is inclusive: an age of 120 passes and 121 is refused. Garbage then gives expired
    // where the fresh offer gave damaged, which pins the order of the checks.
    c.clock.advance(1);
    EXPECT_EQ(refusedWith([&] { answer(request(token, key), c.offer, c.handoff); }), Problem::expired);
    EXPECT_EQ(refusedWith([&] { answer("garbage", c.offer, c.handoff); }), Problem::expired);
}

TEST(PhoneLinkAnswer, PhoneOpensWhatTheComputerSealed)
{
    Clocked c;
    const Crypto::KeyPair phone = Crypto::X25519::generate();
    const Code code = c.offer.code(phoneEmail, {QStringLiteral("192.168.1.20")}, 4000);
    // Going through the text limits the phone to what a scanned code can carry.
    const Code scanned = *Code::parse(code.text());

    QByteArray line = ask(scanned.token, phone.publicKey);
    EXPECT_TRUE(line.startsWith("{\"phone\":\"")) << "keys sorted";
    EXPECT_EQ(line.count('\n'), 1);
    EXPECT_TRUE(line.endsWith('\n'));
    // Without the newline the line has the form answer() takes, and position 1 is just after the
    // opening brace.
    line.chop(1);
    // Extra text members are allowed.
    line.insert(1, "\"a\":\"b\",");

    // Answering does not use up the offer, so the same request can be sealed twice. Ending after
    // one handoff is the server's task.
    const QByteArray first = answer(line, c.offer, c.handoff);
    const QByteArray second = answer(line, c.offer, c.handoff);
    EXPECT_NE(first, second) << "a new nonce each time";
    EXPECT_TRUE(first.startsWith("{\"box\":\"") && first.endsWith("\"}\n"));
    EXPECT_EQ(open(first, scanned, phone.privateKey), c.handoff);
    EXPECT_EQ(open(second, scanned, phone.privateKey), c.handoff);

    // Letter case of the e-mail does not matter; another address does.
    Code upper = scanned;
    // The address in the scanned code takes part in opening the box, so a different one fails just
    // as a wrong key does.
    upper.email = phoneEmail.toUpper();
    EXPECT_EQ(open(first, upper, phone.privateKey), c.handoff);
    Code other = scanned;
    other.email = QStringLiteral("eve@example.org");
    EXPECT_EQ(refusedWith([&] { open(first, other, phone.privateKey); }), Problem::damaged);

    // Another phone key opens nothing; a flipped byte opens nothing.
    const Crypto::KeyPair stranger = Crypto::X25519::generate();
    EXPECT_EQ(refusedWith([&] { open(first, scanned, stranger.privateKey); }), Problem::damaged);
    // The box text sits between an 8-character opening, {"box":", and a 3-character ending of
    // quote, brace and newline, hence 8 and 11.
    QByteArray box = *fromBase64URL(QString::fromLatin1(first.mid(8, first.size() - 11)));
    box[20] = char(box[20] ^ 1);
    // The line is rebuilt in valid form, so the refusal comes from the altered bytes and not from
    // parsing. The namespace is spelled out because the local variable named line hides the
    // function.
    EXPECT_EQ(refusedWith([&] { open(VaultPhoneLink::line({{QStringLiteral("box"), b64(box)}}), scanned, phone.privateKey); }), Problem::damaged);
}

TEST(PhoneLinkAnswer, PhoneReadsRefusalsAndBadBoxes)
{
    const Code code {
        phoneEmail, {QStringLiteral("1.2.3.4")}, 1, Crypto::X25519::generate().publicKey, QByteArray(16, 't')};
    const Crypto::KeyPair phone = Crypto::X25519::generate();
    // A refusal line comes back as the problem it was made from, but a member that is not text
    // spoils it. "AQ" decodes to a single byte, too short for a sealed box, and "A" does not
    // decode at all.
    const struct {
        QByteArray line;
        Problem problem;
    } cases[] = {
        {refusal(Problem::expired), Problem::expired},
        {refusal(Problem::wrongToken), Problem::wrongToken},
        {refusal(Problem::damaged), Problem::damaged},
        {"{\"problem\":\"expired\",\"n\":1}", Problem::damaged},
        {"nonsense\n", Problem::damaged},
        {"{\"box\":\"AQ\"}\n", Problem::damaged},
        {"{\"box\":\"A\"}\n", Problem::damaged},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusedWith([&] { open(c.line, code, phone.privateKey); }), c.problem) << c.line.toStdString();
    EXPECT_EQ(refusal(Problem::wrongToken), QByteArray("{\"problem\":\"token\"}\n"));
}

TEST(PhoneLinkAnswer, HandoffLeavesOutAMissingPassword)
{
    // An absent password is left out of the JSON and reads back as absent. One of the wrong type
    // refuses the whole handoff, as does a missing secret key.
    const Handoff bare {phoneEmail, QStringLiteral("QV1-K"), std::nullopt};
    EXPECT_FALSE(bare.toJson().contains("password"));
    EXPECT_EQ(Handoff::fromJson(bare.toJson()), bare);
    EXPECT_FALSE(Handoff::fromJson(R"({"email":"a","secretKey":"b","password":3})"));
    EXPECT_FALSE(Handoff::fromJson(R"({"email":"a"})"));

    Handoff full {phoneEmail, QStringLiteral("QV1-K"), QStringLiteral("pw")};
    // Wiping resets the password to no value, not to an empty string.
    full.wipe();
    EXPECT_TRUE(full.email.isEmpty() && full.secretKey.isEmpty() && !full.password);
}
