// Connect requests of the maker's apps: the link parser and writer, and the account's grants on
// the real store (payloads, sealed replies, the list of connected apps).
#include "core/account/VaultConnectRequest.h"
#include "text/VaultTime.h"
#include "platform/Clock.h"
#include "platform/Codec.h"
#include "platform/crypto/CryptoError.h"
#include "platform/crypto/Keys.h"
#include "support/Accounts.h"

#include <QUrlQuery>
#include <nlohmann/json.hpp>

using test::runTask;
using Json = nlohmann::ordered_json;

namespace {

// Used only to build keys of the wrong length: left(31) cuts one byte off, and adding 'x' makes
// 33.
const QByteArray key32 = QByteArray::fromHex("de2dbeef0de2dbeef0de2dbeef0de2dbeef0de2dbeef0de2dbeef0de2dbeefd0");
// Its Base64 holds "+" and "/" and ends in "=".
const QString keyText = Codec::base64(QByteArray::fromHex("fbeffbffbfffffbfffffbfffffbfffffbfffffbfffffbfffffbfffffbffffbef"));

QString link(const QString& query)
{
    return QStringLiteral("quenor-vault://connect?") + query;
}

// Joins the values exactly as given and escapes nothing, so a case can hand in text that is
// already encoded, such as "%0A" or "%20", and have it reach the parser untouched.
QString items(const QString& app, const QString& reply, const QString& key, const QString& nonce)
{
    return QStringLiteral("app=") + app + QStringLiteral("&reply=") + reply + QStringLiteral("&key=") + key
        + QStringLiteral("&nonce=") + nonce;
}

QString good()
{
    return items(QStringLiteral("pellan"), QStringLiteral("quenor-pellan"), keyText, QStringLiteral("abc"));
}

// Json::parse throws on malformed text, so a broken payload fails the test here instead of passing
// on an empty object.
Json objectOf(const QByteArray& bytes)
{
    return Json::parse(bytes.cbegin(), bytes.cend());
}

// An ordered_json keeps its keys in the order they were written. Sorting them lets the tests
// compare which keys are present without fixing that order.
QStringList keysOf(const Json& object)
{
    QStringList out;
    for (const auto& [k, v] : object.items())
        out << QString::fromStdString(k);
    out.sort();
    return out;
}

} // namespace

TEST(ConnectRequest, ParserTakesOnlyExactConnectLinks)
{
    const QString b64 = keyText;
    // "/" is left as it is, since it may stand unescaped in a query. Only "+" and "=" are swapped
    // for their escapes.
    const QString pct = QString(keyText).replace(u'+', QStringLiteral("%2B")).replace(u'=', QStringLiteral("%3D"));
    struct Case {
        const char* what;
        QString text;
        bool parses;
    };
    // Each refused link differs from a good one in a single respect, so a failure points at one
    // rule. Unknown items are ignored, order is free, and of two items with the same name the
    // first decides: app=pellan followed by app=vault parses as pellan, while the reverse is
    // refused.
    const QList<Case> cases {
        {"the plain link", link(good()), true},
        {"items in another order", link(QStringLiteral("nonce=abc&key=") + b64 + "&reply=quenor-pellan&app=pellan"), true},
        {"extra items", link(QStringLiteral("x=1&") + good() + QStringLiteral("&quiet=1")), true},
        {"the key percent-encoded", link(items("pellan", "quenor-pellan", pct, "abc")), true},
        {"every allowed app", link(items("tavio", "quenor-tavio", b64, "n")), true},
        {"app vault", link(items("vault", "quenor-vault", b64, "abc")), false},
        {"app mac-trash", link(items("mac-trash", "quenor-pellan", b64, "abc")), false},
        {"app with a capital", link(items("Pellan", "quenor-pellan", b64, "abc")), false},
        {"reply the bare prefix", link(items("pellan", "quenor-", b64, "abc")), false},
        {"reply with a capital", link(items("pellan", "quenor-Pellan", b64, "abc")), false},
        {"reply with a digit", link(items("pellan", "quenor-pellan2", b64, "abc")), false},
        {"reply with a second hyphen", link(items("pellan", "quenor-pel-lan", b64, "abc")), false},
        {"reply of another word", link(items("pellan", "other-pellan", b64, "abc")), false},
        {"reply ending in a line break", link(items("pellan", "quenor-pellan%0A", b64, "abc")), false},
        {"a 31-byte key", link(items("pellan", "quenor-pellan", Codec::base64(key32.left(31)), "abc")), false},
        {"a 33-byte key", link(items("pellan", "quenor-pellan", Codec::base64(key32 + 'x'), "abc")), false},
        {"a key holding a blank", link(items("pellan", "quenor-pellan", "%20" + b64, "abc")), false},
        {"a key whose + became a blank",
            link(items("pellan", "quenor-pellan", QString(b64).replace(u'+', QStringLiteral("%20")), "abc")), false},
        {"an empty nonce", link(items("pellan", "quenor-pellan", b64, "")), false},
        {"no nonce", link(QStringLiteral("app=pellan&reply=quenor-pellan&key=") + b64), false},
        {"a nonce item without a value", link(QStringLiteral("app=pellan&reply=quenor-pellan&nonce&key=") + b64), false},
        {"scheme in another case", QStringLiteral("quenor-Vault://connect?") + good(), false},
        {"host in another case", QStringLiteral("quenor-vault://Connect?") + good(), false},
        {"another host", QStringLiteral("quenor-vault://request?") + good(), false},
        {"two app items, the first allowed", link(QStringLiteral("app=pellan&") + good().replace("app=pellan", "app=vault")), true},
        {"two app items, the first not allowed", link(QStringLiteral("app=vault&") + good()), false},
    };
    for (const Case& c : cases) {
        const auto request = VaultConnectRequest::fromLink(QStringView(c.text));
        EXPECT_EQ(request.has_value(), c.parses) << c.what << ": " << c.text.toStdString();
        // The fields are read only when the link parsed and was meant to, so an unexpected result
        // is reported once, by the check above, and an empty optional is not dereferenced.
        if (request && c.parses) {
            // "tavio" is the only other app among the links that parse. For the link with two app
            // items this also proves that the first one was taken.
            EXPECT_EQ(request->app, c.text.contains("tavio") ? "tavio" : "pellan") << c.what;
            EXPECT_EQ(request->publicKey.size(), 32) << c.what;
        }
    }
    // The loop looks only at the key's length. This compares its bytes, so an escaped "+" or "="
    // that decoded to something else would show up here.
    const auto parsed = VaultConnectRequest::fromLink(QStringView(link(items("pellan", "quenor-pellan", pct, "abc"))));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(Codec::base64(parsed->publicKey), keyText);
}

TEST(ConnectRequest, LinkWritesTheItemsInOrderAndReadsBack)
{
    // The nonce holds characters that would cut or change a query if written raw: "&" would end
    // the item, "#" would start the fragment and "%" would start an escape.
    const VaultConnectRequest request {QStringLiteral("kadle"), QStringLiteral("quenor-kadle"),
        *Codec::fromBase64(QStringView(keyText)), QStringLiteral("a b&c#d%e+f=/")};
    const QUrl written = request.link();
    // Blank, "&", "#" and "%" are escaped, while "+", "=" and "/" stay raw in both the key and the
    // nonce. The reader must therefore take a raw "+" as a plus and not as a blank, or neither
    // value would survive the way back.
    EXPECT_EQ(written.toString(QUrl::FullyEncoded),
        QStringLiteral("quenor-vault://connect?app=kadle&reply=quenor-kadle&key=") + keyText
            + QStringLiteral("&nonce=a%20b%26c%23d%25e+f=/"));
    // Read once from the QUrl and once from its encoded text, since both forms have to give back
    // the same request.
    EXPECT_EQ(VaultConnectRequest::fromLink(written), request);
    EXPECT_EQ(VaultConnectRequest::fromLink(QStringView(written.toString(QUrl::FullyEncoded))), request);

    // A fresh key and nonce as the app side makes them, both ways round.
    const Crypto::KeyPair pair = Crypto::X25519::generate();
    // App and reply name different words here and the link still reads back, so the two are
    // checked separately and need not match. Sixteen random bytes give a Base64 nonce that ends in
    // "==" and may hold "+" or "/".
    const VaultConnectRequest fresh {QStringLiteral("git"), QStringLiteral("quenor-drisk"), pair.publicKey,
        Codec::base64(VaultCrypto::randomBytes(16))};
    EXPECT_EQ(VaultConnectRequest::fromLink(fresh.link()), fresh);
}

TEST(ConnectRequest, ConnectedAppsReadLeniently)
{
    // One faulty entry must not cost the others. The second has no id and the third has a number
    // as its app, so both are dropped; the fourth lacks only its creation time and is kept.
    const Json answer = Json::parse(R"({"grants": [
        {"id": "g1", "app": "pellan", "created": "2026-03-01T10:00:00.250Z"},
        {"app": "kadle", "created": "2026-03-01T10:00:00Z"},
        {"id": "g3", "app": 7},
        {"id": "g4", "app": "drisk"}]})");
    // Taken before the read, so that the time filled in for the entry without "created" can be
    // held between two clock readings.
    const double before = VaultTime::now();
    const QList<VaultAccount::ConnectedApp> apps = VaultAccount::readConnectedApps(answer);
    // An assertion that stops the test, because the lines below index into the list.
    ASSERT_EQ(apps.size(), 2);
    EXPECT_EQ(apps[0].grant, "g1");
    EXPECT_EQ(apps[0].app, "pellan");
    const QDateTime at(QDate(2026, 3, 1), QTime(10, 0, 0, 250), Qt::UTC);
    // The expected value goes from Unix milliseconds to seconds and then to the clock's own zero
    // point by taking off Clock::unixOffset. The 250 ms in the answer must survive as 0.25 s.
    EXPECT_DOUBLE_EQ(apps[0].since, double(at.toMSecsSinceEpoch()) / 1000.0 - Clock::unixOffset);
    EXPECT_EQ(apps[1].app, "drisk");
    EXPECT_GE(apps[1].since, before);
    EXPECT_LE(apps[1].since, VaultTime::now());
    // An object where the array should be, or no "grants" at all, reads as an empty list and does
    // not throw.
    EXPECT_TRUE(VaultAccount::readConnectedApps(Json::parse(R"({"grants": {"id": "g1"}})")).isEmpty());
    EXPECT_TRUE(VaultAccount::readConnectedApps(Json::object()).isEmpty());
}

TEST(ConnectRequest, GrantsOnTheStore)
{
    test::TestStore store;
    const test::Signup me = test::signUp(store, QStringLiteral("grants@example.org"), QStringLiteral("correct horse battery"));
    VaultAccount& account = *me.account;

    // A local client's payload carries no nonce; a link's carries it.
    const Json git = objectOf(runTask(account.grantPayload(QStringLiteral("git"), QString())));
    EXPECT_EQ(keysOf(git), (QStringList {"email", "grant", "key", "server", "space", "token"}));
    EXPECT_EQ(git["email"], "grants@example.org");
    EXPECT_EQ(git["space"], "git");
    EXPECT_EQ(git["server"], store.url().toString().toStdString());
    EXPECT_FALSE(git["token"].get<std::string>().empty());
    const VaultSpace gitSpace = runTask(account.space(QStringLiteral("git")));
    // The payload hands over the key of the space itself, as Base64, so the receiver can open what
    // the account stores there.
    EXPECT_EQ(Codec::fromBase64(std::string_view(git["key"].get_ref<const std::string&>())), gitSpace.key().toByteArray());
    const Json withNonce = objectOf(runTask(account.grantPayload(QStringLiteral("git"), QStringLiteral("n1"))));
    // The six keys of the payload without a nonce, plus "nonce".
    EXPECT_EQ(keysOf(withNonce).size(), 7);
    EXPECT_EQ(withNonce["nonce"], "n1");
    EXPECT_NE(withNonce["grant"], git["grant"]); // every call is a new grant

    // The reply opens with the request's key and pellan's info only.
    const Crypto::KeyPair pair = Crypto::X25519::generate();
    const VaultConnectRequest request {QStringLiteral("pellan"), QStringLiteral("quenor-pellan"), pair.publicKey,
        QStringLiteral("abc")};
    // The account makes the grant, seals its payload to the request's public key and returns it as
    // a link whose scheme is the request's reply. The checks below take that link apart as the
    // receiving app would.
    const QUrl reply = runTask(account.grant(request));
    EXPECT_EQ(reply.scheme(), "quenor-pellan");
    EXPECT_EQ(reply.host(), "vault");
    EXPECT_TRUE(reply.path().isEmpty());
    const QList<std::pair<QString, QString>> query = QUrlQuery(reply).queryItems(QUrl::FullyDecoded);
    // The sealed text must be the only thing in the query, and the size has to hold before
    // query[0] is read.
    ASSERT_EQ(query.size(), 1);
    EXPECT_EQ(query[0].first, "grant");
    const QString sealed = *VaultConnectRequest::queryValue(reply, u"grant");
    // The info text is "grant:" followed by the app's name, and it has to be the same for sealing
    // and opening.
    const Json payload = objectOf(VaultCrypto::openFrom(sealed, pair.privateKey, QStringLiteral("grant:pellan")));
    EXPECT_EQ(payload["space"], "pellan");
    EXPECT_EQ(payload["nonce"], "abc");
    // The right private key is not enough: with another app's info text the same sealed reply does
    // not open.
    EXPECT_THROW(VaultCrypto::openFrom(sealed, pair.privateKey, QStringLiteral("grant:kadle")), VaultError);

    // The list, a revocation and its undo.
    QList<VaultAccount::ConnectedApp> apps = runTask(account.connectedApps());
    // Three grants: the two payloads made for git above and the one for pellan. Both git calls
    // count because every call makes its own. The pellan grant, made last, stands last.
    ASSERT_EQ(apps.size(), 3);
    EXPECT_EQ(apps[2].app, "pellan");
    EXPECT_EQ(apps[2].grant, QString::fromStdString(payload["grant"].get<std::string>()));
    runTask(account.disconnect(apps[2].grant));
    EXPECT_EQ(runTask(account.connectedApps()).size(), 2);
    // With true the same call takes the revocation back.
    runTask(account.disconnect(apps[2].grant, true));
    // Comparing whole lists shows that the undo restores the same grant with its id, time and
    // place, and does not make a new one.
    EXPECT_EQ(runTask(account.connectedApps()), apps);

    // A key whose shared secret is zero is refused before the server is asked for a grant.
    const VaultConnectRequest lowOrder {QStringLiteral("kadle"), QStringLiteral("quenor-kadle"), QByteArray(32, '\0'),
        QStringLiteral("abc")};
    EXPECT_THROW(runTask(account.grant(lowOrder)), Crypto::CryptoError);
    // Still the three from before, so the refused request left no grant behind.
    EXPECT_EQ(runTask(account.connectedApps()).size(), 3);
}
