// One-time links: the keys, the link's shape, and links opened as the recipient's browser would,
// by the Node script that runs the link page's own code.
#include "core/crypto/VaultLinkCrypto.h"
#include "platform/Codec.h"
#include "support/Accounts.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

using test::runTask;
using Json = nlohmann::ordered_json;

namespace {

// The script's exit code and the JSON object it printed. An exit of -1 means that the script did
// not finish, which differs from the 1 it gives for a refused link.
struct Opened {
    int exit = -1;
    QJsonObject answer;
};

// Runs scripts/open-link.mjs; skips the test when Node is not installed.
Opened openLink(const QStringList& args)
{
    // The script is found through the environment, not the working directory. Without the variable
    // the throw fails the test with a message that says how to run it.
    const QString source = qEnvironmentVariable("RARIV_SOURCE");
    if (source.isEmpty())
        throw std::runtime_error("RARIV_SOURCE is not set; run the tests through ctest");
    QProcess node;
    node.start(QStringLiteral("node"), QStringList {source + QStringLiteral("/scripts/open-link.mjs")} + args);
    // False covers both a node that did not start and one still running after 30 seconds. The
    // default result then fails the caller's check instead of hanging the run.
    if (!node.waitForFinished(30000))
        return {};
    // Output that is not a JSON object becomes an empty one, so a status read from it is 0 and
    // matches none of the expected codes.
    return {node.exitCode(), QJsonDocument::fromJson(node.readAllStandardOutput()).object()};
}

// A missing program makes waitForFinished return false, so no separate check for a failed start is
// needed.
bool haveNode()
{
    QProcess node;
    node.start(QStringLiteral("node"), {QStringLiteral("--version")});
    return node.waitForFinished(10000) && node.exitCode() == 0;
}

// Gives each test its own store and a signed-up sender. The members are built before SetUp runs
// and in the order declared, so store must stay ahead of ada, who signs up with it.
struct Links : ::testing::Test {
    void SetUp() override
    {
        if (!haveNode()) {
            // On CI a missing node is a failure, because a skip there would let these tests drop
            // out unnoticed. Either way the test body does not run.
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                FAIL() << "node is missing; scripts/setup installs it";
            GTEST_SKIP() << "node is not installed (Debian package nodejs)";
        }
    }
    test::TestStore store;
    test::Signup ada = test::signUp(store, QStringLiteral("ada@example.org"), QStringLiteral("correct horse 1"));
    VaultRecord record = test::titledLogin(QStringLiteral("Bank"));

    // Asks the server anew on each call, so state and times are current. It fits only tests with a
    // single link so far; with none, value(0) gives a default link rather than reading past the
    // end.
    SentLink only() const
    {
        const QList<SentLink> links = runTask(ada.account->sentLinks());
        EXPECT_EQ(links.size(), 1);
        return links.value(0);
    }
};

} // namespace

TEST_F(Links, NoPinOpensOnceAndTheFragmentHoldsOnlyTheKey)
{
    const QUrl link = runTask(ada.account->makeLink(record, QString(), QString()));
    EXPECT_EQ(link.path(), QStringLiteral("/v/") + only().id);
    const QString fragment = link.fragment();
    ASSERT_TRUE(fragment.startsWith(QLatin1String("k=")));
    // Two characters for "k=" and 43 for the key: 32 bytes are 256 bits, which at 6 bits a
    // character take 43 characters without padding.
    EXPECT_EQ(fragment.size(), 2 + 43);
    // The search starts at index 2, behind the "=" of "k=", so a hit could only be padding or a
    // further field.
    EXPECT_EQ(fragment.indexOf(QLatin1Char('='), 2), -1);
    EXPECT_FALSE(fragment.contains(QLatin1Char('+')) || fragment.contains(QLatin1Char('/')));

    // The record is compared in full below, so the secret values must come unmasked, which takes
    // --reveal.
    const Opened first = openLink({QStringLiteral("--reveal"), link.toString()});
    ASSERT_EQ(first.exit, 0) << QJsonDocument(first.answer).toJson().constData();
    const QJsonObject opened = first.answer[QStringLiteral("record")].toObject();
    EXPECT_EQ(VaultRecord::fromJson(QJsonDocument(opened).toJson()), record);
    EXPECT_EQ(only().state, SentLink::State::opened);
    EXPECT_TRUE(only().opened.has_value());

    const Opened again = openLink({link.toString()});
    // The first opening used the link up, so the server answers 410 and the script exits with 1.
    EXPECT_EQ(again.exit, 1);
    EXPECT_EQ(again.answer[QStringLiteral("status")].toInt(), 410);
}

TEST_F(Links, SixDigitPinWrongPinsAndStopping)
{
    const QUrl link = runTask(ada.account->makeLink(record, QStringLiteral("012345"), QStringLiteral("for Bob")));
    // The fragment tells how many digits the PIN has, not the PIN itself. The leading zero counts,
    // so "012345" gives 6.
    EXPECT_TRUE(link.fragment().endsWith(QLatin1String("&p=6")));
    EXPECT_EQ(only().label, std::optional<QString>(QStringLiteral("for Bob")));

    // Secret values are masked unless asked for; a wrong PIN is refused and counted.
    EXPECT_EQ(openLink({link.toString(), QStringLiteral("999999")}).answer[QStringLiteral("status")].toInt(), 403);
    // The right PIN still opens the link after one wrong try, so a refusal does not use it up.
    const Opened masked = openLink({link.toString(), QStringLiteral("012345")});
    ASSERT_EQ(masked.exit, 0);
    EXPECT_FALSE(QJsonDocument(masked.answer).toJson().contains("pw-Bank"));

    // Five wrong PINs stop a link for good.
    const QUrl guessed = runTask(ada.account->makeLink(record, QStringLiteral("4242"), QString()));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(openLink({guessed.toString(), QStringLiteral("0000")}).answer[QStringLiteral("status")].toInt(), 403);
    // Even the right PIN gets 410 now, where each of the five wrong ones got 403.
    EXPECT_EQ(openLink({guessed.toString(), QStringLiteral("4242")}).answer[QStringLiteral("status")].toInt(), 410);
    // The account has two links by now, so only() would fail; the list has the newest first, which
    // makes index 0 the one just guessed at.
    EXPECT_EQ(runTask(ada.account->sentLinks()).value(0).state, SentLink::State::cancelled);

    const QUrl stopped = runTask(ada.account->makeLink(record, QString(), QString()));
    runTask(ada.account->cancel(runTask(ada.account->sentLinks()).value(0)));
    EXPECT_EQ(runTask(ada.account->sentLinks()).value(0).state, SentLink::State::cancelled);
    EXPECT_EQ(openLink({stopped.toString()}).answer[QStringLiteral("status")].toInt(), 410);

    // Only the sender stops a link.
    const test::Signup bob = test::signUp(store, QStringLiteral("bob@example.org"), QStringLiteral("correct horse 2"));
    EXPECT_EQ(test::errorOf(bob.account->cancel(runTask(ada.account->sentLinks()).value(0))).status(), 404);
}

TEST_F(Links, ExpiryAndAskingAgain)
{
    const QUrl link = runTask(ada.account->makeLink(record, QString(), QString()));
    // One second more than seven days, 604801 seconds, takes the server's clock just past the
    // link's life without any waiting.
    const QByteArray week = "{\"advance\":" + QByteArray::number(7 * 24 * 60 * 60 + 1) + "}";
    ASSERT_EQ(store.send("POST", store.url().resolved(QUrl(QStringLiteral("/test/clock"))), week, "application/json")
                  .status,
        200);
    EXPECT_EQ(only().state, SentLink::State::expired);
    EXPECT_EQ(openLink({link.toString()}).answer[QStringLiteral("status")].toInt(), 410);

    // An expired link no longer opens, but its recipient can still ask for a new one, and the
    // sender then sees the time and the note on the old link.
    const Opened asked = openLink({QStringLiteral("--again"), QStringLiteral("Could you send it again?"), link.toString()});
    EXPECT_EQ(asked.exit, 0);
    EXPECT_TRUE(only().asked.has_value());
    EXPECT_EQ(only().askNote, std::optional<QString>(QStringLiteral("Could you send it again?")));
    const Opened tooLong = openLink({QStringLiteral("--again"), QString(501, QLatin1Char('x')), link.toString()});
    EXPECT_EQ(tooLong.answer[QStringLiteral("status")].toInt(), 400);
    // The limit counts characters, not bytes: 500 of this Arabic letter take 1000 bytes in UTF-8
    // and are accepted, while 501 plain letters are refused.
    EXPECT_EQ(openLink({QStringLiteral("--again"), QString(500, QChar(0x0628)), link.toString()}).exit, 0);
}

TEST_F(Links, FilesGoAsNotesAndLabelsStayWithTheirSender)
{
    VaultRecord file(VaultRecord::Kind::file, QStringLiteral("scan.pdf"), std::nullopt, QString(), std::nullopt);
    const QUrl link = runTask(ada.account->makeLink(file, QString(), QStringLiteral("  ")));
    // The sender's list shows the file as a note, yet the record inside the link keeps the kind
    // "file", as the opening below shows.
    EXPECT_EQ(only().kind, VaultRecord::Kind::note);
    // A label of spaces is kept as it was given, neither trimmed nor treated as absent.
    EXPECT_EQ(only().label, std::optional<QString>(QStringLiteral("  ")));
    const Opened opened = openLink({link.toString()});
    EXPECT_EQ(opened.answer[QStringLiteral("record")].toObject()[QStringLiteral("kind")].toString(), QStringLiteral("file"));

    // Listed under another account's key, the label does not open and the link stays.
    const test::Signup bob = test::signUp(store, QStringLiteral("bob@example.org"), QStringLiteral("correct horse 2"));
    // Calling the API directly gives the answer with its labels still sealed, so the same listing
    // can be read with a key that is not the sender's.
    const Json answer = runTask(ada.account->api().call(QStringLiteral("links")));
    const QList<SentLink> seenByBob = VaultAccount::readLinks(answer, bob.account->accountKey());
    ASSERT_EQ(seenByBob.size(), 1);
    EXPECT_FALSE(seenByBob[0].label.has_value());
}

TEST(LinkKeys, PinSaltsBothKeysAndTheProofIsBase64)
{
    // The key is the same for all three derivations, so any difference between them comes from the
    // PIN.
    const QByteArray key(32, '\x07');
    const auto none = VaultLinkCrypto::keys(key, QString());
    const auto four = VaultLinkCrypto::keys(key, QStringLiteral("0123"));
    const auto again = VaultLinkCrypto::keys(key, QStringLiteral("0123"));
    EXPECT_FALSE(none.lock == four.lock);
    EXPECT_NE(none.proof, four.proof);
    // The same key and PIN must give the same pair each time, since the recipient's side has to
    // arrive at them again from the link and the typed PIN.
    EXPECT_TRUE(four.lock == again.lock);
    EXPECT_EQ(four.proof, again.proof);
    // Padded base64 writes every 3 bytes, or what is left of them, as 4 characters, so a 32-byte
    // proof takes 11 groups, or 44.
    EXPECT_EQ(four.proof.size(), 44);
    EXPECT_EQ(Codec::fromBase64(four.proof).value_or(QByteArray()).size(), 32);

    const QUrl base(QStringLiteral("https://vault.example.org"));
    // The last argument is the length of the PIN, which becomes "&p=4" after the key.
    const QUrl link = VaultAccount::linkAddress(base, QStringLiteral("abc"), key, 4);
    EXPECT_EQ(link.toString(), QStringLiteral("https://vault.example.org/v/abc#k=") + Codec::base64url(key)
            + QStringLiteral("&p=4"));
    // A path in the server's address is kept, and its closing slash is not doubled.
    EXPECT_EQ(VaultAccount::linkAddress(QUrl(QStringLiteral("https://h.example/api/")), QStringLiteral("x"), key, 0)
                  .path(),
        QStringLiteral("/api/v/x"));
}

TEST(LinkKeys, ListingReadsLeniently)
{
    const VaultCrypto::SymmetricKey key = VaultCrypto::newKey();
    const Json good {{"id", "9a1d0f3e-0000-4000-8000-000000000001"}, {"kind", "login"}, {"state", "opened"},
        {"created", "2026-01-02T03:04:05.678Z"}, {"opened", "2026-01-03T03:04:05.000Z"}};
    Json unknownState = good;
    unknownState["state"] = "lost";
    Json unknownKind = good;
    unknownKind["kind"] = "spaceship";
    Json noId = good;
    noId.erase("id");
    Json noCreated = good;
    noCreated.erase("created");
    noCreated["opened"] = "yesterday";
    Json answer = Json::object();
    // Of the six elements the unknown kind, the one without an id and the bare number are dropped.
    // The other three keep their order, so the link without a creation time ends up at index 2.
    answer["links"] = Json::array({good, unknownState, unknownKind, noId, noCreated, 5});
    const QList<SentLink> links = VaultAccount::readLinks(answer, key);
    ASSERT_EQ(links.size(), 3);
    EXPECT_EQ(links[0].state, SentLink::State::opened);
    // An unknown state does not cost the link its place in the list; it reads as ready.
    EXPECT_EQ(links[1].state, SentLink::State::ready);
    // Link times count seconds from the start of 2001 in UTC, so the Unix time is shifted by the
    // seconds between 1970 and then. The tolerance of 5 covers the time between reading the list
    // and this line.
    const double now = QDateTime::currentSecsSinceEpoch() - 978307200.0;
    EXPECT_NEAR(links[2].created, now, 5);
    // "yesterday" cannot be read as a time, but its presence still marks the link as opened, with
    // the present standing in.
    EXPECT_NEAR(links[2].opened.value_or(0), now, 5);
    EXPECT_TRUE(VaultAccount::readLinks(Json::object(), key).isEmpty());
}
