// The store's rules for grants, emergency access, links and requests: who may call what, and what
// a malformed body gets. The sealed texts are stand-ins; the store never opens them.
#include "StoreCalls.h"

using namespace test;

namespace {

// Three accounts on one store, signed up in the order declared; calls has to follow store, and the
// accounts have to follow calls.
struct Store2 {
    TestStore store;
    StoreCalls calls {store};
    Account ada = calls.signUp(QStringLiteral("ada@example.org"));
    Account bob = calls.signUp(QStringLiteral("bob@example.org"), 'b');
    Account carol = calls.signUp(QStringLiteral("carol@example.org"), 'c');
    // 64 bytes of one letter in base64. The store takes it as a signature, so what it checks is
    // the form and not who signed.
    const QString signature = QString::fromLatin1(QByteArray(64, 's').toBase64());
};

} // namespace

TEST(TestStoreGrants, AGrantWorksOnlyInItsSpaceAsItsAppUntilRevoked)
{
    Store2 s;
    // The answer holds two things that are not interchangeable: the token, which the app sends
    // with its calls, and the grant's id, with which the owner revokes it.
    const QJsonObject granted = s.calls.call("grant", {{"space", "pellan"}}, s.ada.token);
    const QByteArray token = granted["token"].toString().toLatin1();
    const QString grant = granted["grant"].toString();
    ASSERT_FALSE(token.isEmpty());

    s.calls.call("space", {{"space", "pellan"}, {"key", "sealed pellan key"}}, token);
    const QString own = newItemId();
    const QJsonObject saved = s.calls.call("put",
        {{"id", own}, {"space", "pellan"}, {"data", "d"}, {"key", "k"}, {"type", "record"}, {"version", 0},
            {"from", "vault"}},
        token)["item"]
                                  .toObject();
    EXPECT_EQ(saved["from"].toString(), QStringLiteral("pellan")); // whatever the body says

    const QString vaultItem = newItemId();
    s.calls.put(s.ada, vaultItem);
    EXPECT_EQ(s.calls.ids(s.ada).size(), 2);
    // Listing, even without naming a space, shows the grant's space only.
    const QJsonArray listed = s.calls.call("items", {}, token)["items"].toArray();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].toObject()["id"].toString(), own.toLower());
    s.calls.call("items", {{"space", "vault"}}, token, 403);
    // The change cursor is refused to a grant even where no other space is named; the full listing
    // is what it may read.
    s.calls.call("items", {{"since", "0"}}, token, 403);
    s.calls.call("space", {{"space", "vault"}, {"key", "x"}}, token, 403);
    s.calls.call("put", {{"id", newItemId()}, {"space", "vault"}, {"data", "d"}, {"key", "k"}, {"type", "record"}},
        token, 403);
    // An item outside the grant's space is answered as if it did not exist, with 404, while naming
    // a foreign space outright gets 403.
    s.calls.call("trash", {{"id", vaultItem}}, token, 404);
    s.calls.call("download", {{"id", vaultItem}}, token, 404);
    // The body names the grant's own space, so the refusal comes from the kind of token and not
    // from the space.
    for (const char* op : {"shares", "grants", "grant", "links", "trusts", "requests"})
        s.calls.call(op, {{"space", "pellan"}}, token, 403);
    // "me" answers, for the storage use an app shows of its own space.
    s.calls.call("me", {}, token);

    const QJsonArray grants = s.calls.call("grants", {}, s.ada.token)["grants"].toArray();
    ASSERT_EQ(grants.size(), 1);
    EXPECT_EQ(grants[0].toObject()["app"].toString(), QStringLiteral("pellan"));
    EXPECT_EQ(grants[0].toObject()["id"].toString(), grant);
    s.calls.call("revoke", {{"grant", grant}}, s.bob.token, 404);

    // Revoking suspends the token and does not destroy it: it gets 401 and the grant leaves the
    // list, and after the undo the same token reads its item again.
    s.calls.call("revoke", {{"grant", grant}, {"undo", false}}, s.ada.token);
    s.calls.call("items", {}, token, 401);
    EXPECT_TRUE(s.calls.call("grants", {}, s.ada.token)["grants"].toArray().isEmpty());
    s.calls.call("revoke", {{"grant", grant}, {"undo", true}}, s.ada.token);
    EXPECT_EQ(s.calls.call("items", {}, token)["items"].toArray().size(), 1);
}

TEST(TestStoreTrusts, OnlyThePeopleOfATrustReachIt)
{
    Store2 s;
    const QJsonObject trust {{"to", s.bob.id}, {"sealed", "sealed key"}, {"signature", s.signature}, {"days", 2}};
    // Each case puts one bad value into a fresh copy of the good body, so a 400 can have only that
    // cause. Days must be a number in range: 2 passes, while 0, 4000 and the text "2" do not. The
    // short signature holds three bytes, not 64.
    for (const auto& [key, value] : std::initializer_list<std::pair<const char*, QJsonValue>> {
             {"days", 0}, {"days", "2"}, {"days", 4000}, {"signature", "c2ln"}, {"sealed", 5}}) {
        QJsonObject bad = trust;
        bad[key] = value;
        s.calls.call("trust", bad, s.ada.token, 400);
    }
    QJsonObject self = trust;
    self["to"] = s.ada.id;
    s.calls.call("trust", self, s.ada.token, 400);
    s.calls.call("trust", trust, s.ada.token);

    // The trusted person cannot refuse or withdraw; the owner cannot claim; others reach nothing.
    s.calls.call("refuse", {{"to", s.ada.id}}, s.bob.token, 404);
    s.calls.call("untrust", {{"to", s.ada.id}}, s.bob.token, 404);
    s.calls.call("claim", {{"owner", s.bob.id}}, s.ada.token, 404);
    s.calls.call("claim", {{"owner", s.ada.id}}, s.carol.token, 404);
    s.calls.call("inherit", {{"owner", s.ada.id}}, s.carol.token, 404);
    s.calls.call("claim", {{"owner", s.ada.id}}, s.bob.token);
    // The claim alone opens nothing: Bob is the right person but the two days have not passed,
    // hence 409 and not 404.
    s.calls.call("inherit", {{"owner", s.ada.id}}, s.bob.token, 409);
    s.calls.advanceClock(2 * 24 * 60 * 60 + 1);
    const QJsonObject mine = s.calls.call("trusts", {}, s.ada.token)["mine"].toArray()[0].toObject();
    EXPECT_EQ(mine["state"].toString(), QStringLiteral("ready"));
    s.calls.call("refuse", {{"to", s.bob.id}}, s.ada.token, 409);
    const QJsonObject opened = s.calls.call("inherit", {{"owner", s.ada.id}}, s.bob.token);
    EXPECT_EQ(opened["sealed"].toString(), QStringLiteral("sealed key"));
    EXPECT_EQ(opened["signature"].toString(), s.signature);
}

TEST(TestStoreLinks, RecipientOperationsNeedNoTokenAndRefuseBadBodies)
{
    Store2 s;
    const QString id = newItemId().toLower();
    const QString proof = proofOf('q');
    s.calls.call("link", {{"id", id}, {"sealed", "sealed record"}, {"proof", proof}, {"kind", "spaceship"}}, s.ada.token, 400);
    s.calls.call("link", {{"id", id}, {"sealed", "sealed record"}, {"proof", "c2hvcnQ="}, {"kind", "login"}}, s.ada.token, 400);
    s.calls.call("link", {{"id", id}, {"sealed", "sealed record"}, {"proof", proof}, {"kind", "login"}}, s.ada.token);
    // Link ids are shared by all accounts: Bob gets 409 for an id Ada has used, and 404 when he
    // tries to remove her link.
    s.calls.call("link", {{"id", id}, {"sealed", "other"}, {"proof", proof}, {"kind", "login"}}, s.bob.token, 409);
    s.calls.call("unlink", {{"id", id}}, s.bob.token, 404);
    EXPECT_TRUE(s.calls.call("links", {}, s.bob.token)["links"].toArray().isEmpty());

    s.calls.call("open", {{"id", newItemId()}, {"proof", proof}}, {}, 404);
    s.calls.call("again", {{"id", id}, {"note", 5}}, {}, 400);
    const QJsonObject opened = s.calls.call("open", {{"id", id}, {"proof", proof}});
    EXPECT_EQ(opened["sealed"].toString(), QStringLiteral("sealed record"));
    // A link opens once. The second try has the right proof and still gets 410, which differs from
    // the 404 for an id that never was.
    s.calls.call("open", {{"id", id}, {"proof", proof}}, {}, 410);

    // The page that opens links is served with a policy that allows only its own files.
    const HttpAnswer page = s.store.get(QStringLiteral("/v/") + id);
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("link.mjs"));
    EXPECT_EQ(s.store.get(QStringLiteral("/v/link-open.mjs")).status, 200);
    EXPECT_EQ(s.store.get(QStringLiteral("/v/not-a-link")).status, 404);
}

TEST(TestStoreRequests, AskRefusesBadKindsAndStrangers)
{
    Store2 s;
    // Kinds are matched by case: "Card" is refused here and "card" passes below.
    s.calls.call("ask", {{"to", s.bob.id}, {"kind", "Card"}}, s.ada.token, 400);
    s.calls.call("ask", {{"to", s.ada.id}, {"kind", "card"}}, s.ada.token, 400);
    s.calls.call("ask", {{"to", "nobody"}, {"kind", "card"}}, s.ada.token, 404);
    const QString id = s.calls.call("ask", {{"to", s.bob.id}, {"kind", "card"}, {"note", "sealed note"}}, s.ada.token)["request"].toString();
    const QJsonObject outgoing = s.calls.call("requests", {}, s.ada.token)["outgoing"].toArray()[0].toObject();
    // The note is for the person asked: it is in Bob's incoming list but left out of Ada's
    // outgoing one.
    EXPECT_FALSE(outgoing.contains("note"));
    EXPECT_EQ(s.calls.call("requests", {}, s.bob.token)["incoming"].toArray()[0].toObject()["note"].toString(),
        QStringLiteral("sealed note"));
    // An answer has to say whether it declines; leaving the field out is not taken as a yes.
    s.calls.call("answer", {{"request", id}}, s.bob.token, 400);
    s.calls.call("answer", {{"request", id}, {"declined", false}}, s.carol.token, 404);
    s.calls.call("answer", {{"request", id}, {"declined", false}}, s.bob.token);
    // A request's id is no share id, even after the request was answered without declining.
    s.calls.call("reveal", {{"share", id}}, s.bob.token, 404);
}
