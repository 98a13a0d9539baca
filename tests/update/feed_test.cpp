/*
 * Checks the rules an update feed goes through, with no network and no files: comparing versions,
 * decoding the JSON, verifying the signature, and the small tests for local addresses, digests and
 * due checks. Most rules are tables of input and expected answer, walked by one loop that prints
 * the failing row. The signature test makes its own key pair, signs one feed and then alters
 * copies of it.
 */
#include "platform/Codec.h"
#include "platform/crypto/Keys.h"
#include "update/UpdateFeed.h"

#include <gtest/gtest.h>

using namespace QuenorUpdate;

TEST(UpdateFeed, NewerVersionsAndBuilds)
{
    // Parts between dots compare as numbers, so 1.10 is above 1.9 and 1.01 equals 1.1. An extra
    // part wins even when it is zero: 1.2.0 is above 1.2. The 23-digit part in the last row
    // doesn't fit in 64 bits, so the comparison can't rest on a fixed-width integer.
    const struct {
        const char* version;
        const char* build; // nullptr: the feed has none
        const char* current;
        const char* currentBuild;
        bool newer;
    } cases[] = {
        {"1.10", nullptr, "1.9", "0", true},
        {"1.9", nullptr, "1.10", "0", false},
        {"1.2.0", nullptr, "1.2", "0", true},
        {"1.2", nullptr, "1.2.0", "0", false},
        {"2.0", nullptr, "2.0", "0", false},
        {"2.0", "42", "2.0", "41", true},
        {"2.0", "42", "2.0", "42", false},
        {"2.0", "100", "2.0", "99", true}, // builds compare as numbers, not as text
        {"2.0", "7b", "2.0", "7a", true}, // and their letters one by one
        {"2.0", nullptr, "2.0", "1", false}, // no build counts as "0"
        {"1.01", nullptr, "1.1", "0", false},
        {"1.0.0", nullptr, "0", "0", true}, // a copy without a version is "0"
        {"1.0", nullptr, "1.0b", "0", false},
        {"1.0B", nullptr, "1.0b", "0", false}, // letter case counts: "B" < "b"
        {"10000000000000000000000.1", nullptr, "9.9", "0", true},
    };
    for (const auto& c : cases) {
        // A null pointer becomes an empty optional; a QString made from it would count as a build
        // that is present but blank.
        const std::optional<QString> build = c.build ? std::optional<QString>(c.build) : std::nullopt;
        EXPECT_EQ(isNewer(QString(c.version), build, QString(c.current), QString(c.currentBuild)), c.newer)
            << c.version << " " << (c.build ? c.build : "-") << " vs " << c.current << " " << c.currentBuild;
    }
}

TEST(UpdateFeed, Decoding)
{
    // The build comes as a JSON number and is kept as text, and the unknown key "other" is passed
    // over.
    const auto feed = Feed::decode(R"({"version":"2.1","build":42,"url":"https://x/a.zip","sha256":"AB",
        "notes":"Faster.","sig":"c2ln","other":[1]})");
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->version, "2.1");
    EXPECT_EQ(feed->build, "42");
    EXPECT_EQ(feed->url, "https://x/a.zip");
    EXPECT_EQ(feed->sha256, "AB");
    EXPECT_EQ(feed->notes, "Faster.");
    EXPECT_EQ(feed->sig, "c2ln");

    // Version and digest are required strings. The address, notes and signature may be absent or
    // null, but another type rejects the whole feed. A build of the wrong type is milder: it is
    // dropped and the feed still decodes.
    const struct {
        const char* json;
        bool decodes;
        const char* build; // nullptr: none
    } cases[] = {
        {R"({"version":"1","sha256":"a","build":"42"})", true, "42"},
        {R"({"version":"1","sha256":"a","build":4.5})", true, nullptr},
        {R"({"version":"1","sha256":"a","build":true})", true, nullptr},
        {R"({"version":"1","sha256":"a","url":null,"notes":null})", true, nullptr},
        {R"({"version":"1","sha256":"a","url":5})", false, nullptr},
        {R"({"version":"1","sha256":"a","notes":{}})", false, nullptr},
        {R"({"version":"1","sha256":"a","sig":7})", false, nullptr},
        {R"({"version":1,"sha256":"a"})", false, nullptr},
        {R"({"sha256":"a"})", false, nullptr},
        {R"({"version":"1"})", false, nullptr},
        {R"([])", false, nullptr},
        {"not json", false, nullptr},
    };
    for (const auto& c : cases) {
        const auto decoded = Feed::decode(c.json);
        EXPECT_EQ(decoded.has_value(), c.decodes) << c.json;
        if (decoded) {
            EXPECT_EQ(decoded->build, c.build ? std::optional<QString>(c.build) : std::nullopt) << c.json;
        }
    }
}

// The signature covers version, build and digest: changing any of them, or the key, breaks it.
TEST(UpdateFeed, Signature)
{
    const Crypto::KeyPair maker = Crypto::Ed25519::generate();
    Feed feed {"2.0", QString("7"), QString("https://example.com/a.zip"), "ABCDEF", std::nullopt, std::nullopt};
    // Signed over the digest in lower case while the feed holds it in upper case, so the check
    // passes only if both are brought to one form.
    feed.sig = Codec::base64(Crypto::Ed25519::sign(maker.privateKey, signedText("2.0", "7", "abcdef")));
    EXPECT_TRUE(isSigned(feed, maker.publicKey));

    // Works on a copy, so each change is tried alone against a feed whose signature held.
    auto changed = [&](auto change) {
        Feed copy = feed;
        change(copy);
        return isSigned(copy, maker.publicKey);
    };
    EXPECT_FALSE(changed([](Feed& f) { f.version = "2.1"; }));
    EXPECT_FALSE(changed([](Feed& f) { f.build = "8"; }));
    EXPECT_FALSE(changed([](Feed& f) { f.build.reset(); }));
    EXPECT_FALSE(changed([](Feed& f) { f.sha256 = "ABCDEE"; }));
    EXPECT_FALSE(changed([](Feed& f) { f.sig.reset(); }));
    // Even a line break after valid base64 makes the signature fail.
    EXPECT_FALSE(changed([](Feed& f) { f.sig = *f.sig + "\n"; }));
    EXPECT_TRUE(changed([](Feed& f) { f.url = "https://elsewhere.example.com/a.zip"; })); // the digest pins it
    EXPECT_FALSE(isSigned(feed, Crypto::Ed25519::generate().publicKey));
    EXPECT_FALSE(isSigned(feed, QByteArray()));
}

TEST(UpdateFeed, LocalAddressesDigestsAndDueChecks)
{
    // Local means plain http and exactly one of the two host names; a longer name that merely
    // begins with "localhost" is not.
    const struct {
        const char* url;
        bool local;
    } addresses[] = {
        {"http://127.0.0.1:8080/updates/vault.json", true},
        {"http://localhost/x", true},
        {"https://127.0.0.1/x", false},
        {"http://127.0.0.2/x", false},
        {"http://localhost.example.com/x", false},
        {"file:///tmp/x", false},
        {"", false},
    };
    for (const auto& a : addresses)
        EXPECT_EQ(isLocal(QUrl(a.url)), a.local) << a.url;

    const QString digest = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824"; // "hello"
    EXPECT_TRUE(matches("hello", digest));
    EXPECT_TRUE(matches("hello", digest.toUpper()));
    EXPECT_FALSE(matches("hello", digest + " "));
    EXPECT_FALSE(matches("hello", "sha256:" + digest));
    EXPECT_FALSE(matches("hello!", digest));

    // Times are in seconds: 86399 after the last check is still too early, 86400 is a full day and
    // due.
    EXPECT_TRUE(isDue(std::nullopt, 1000));
    EXPECT_FALSE(isDue(1000, 1000 + 86399));
    EXPECT_TRUE(isDue(1000, 1000 + 86400));
    EXPECT_TRUE(isDue(5000, 1000)); // a last check in the future: the clock went back
}
