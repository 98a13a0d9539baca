// People and sharing between two accounts of the real store.
#include "StoreCalls.h"

using namespace test;

namespace {

// Members are built in the order they stand: the store first, then the calls made from it, then
// the two accounts, which sign up through those calls. Moving an account above `calls` would use
// it before it exists. Each test makes its own TwoPeople, so no share or item carries over.
struct TwoPeople {
    TestStore store;
    StoreCalls calls {store};
    Account ada = calls.signUp(QStringLiteral("ada@example.org"));
    Account bob = calls.signUp(QStringLiteral("bob@example.org"), 'b');

    // Sent with Ada's token, so Ada is the one who shares, whoever `to` is. The sealed text is
    // made from the recipient's id, which lets a test tell whose copy came back.
    QJsonObject share(const QString& item, const Account& to, bool once = false, int status = 200)
    {
        QJsonObject body {{"id", item}, {"to", to.id}, {"sealed", "sealed to " + to.id}, {"signature", "c2lnbmF0dXJl"}};
        // An ordinary share leaves the key out instead of sending false, so the tests also cover a
        // body without it.
        if (once)
            body["once"] = true;
        return calls.call("share", body, ada.token, status);
    }

    QJsonObject shares(const Account& a) { return calls.call("shares", {}, a.token); }
};

} // namespace

TEST(TestStoreShares, SharesPerRecipientAndStops)
{
    TwoPeople p;
    // Finding a person: by address, any case; only confirmed accounts are found.
    const QJsonObject bob = p.calls.call("person", {{"email", "Bob@Example.org"}}, p.ada.token)["person"].toObject();
    EXPECT_EQ(bob["id"].toString(), p.bob.id);
    EXPECT_EQ(bob["email"].toString(), "bob@example.org");
    EXPECT_EQ(bob["publicKeys"].toObject().keys(), (QStringList {"agree", "sign"}));
    // Registering is only the first step of signing up. Cy stays unconfirmed, so the same lookup
    // that found Bob answers 404.
    p.calls.call("register", p.calls.registerBody(QStringLiteral("cy@example.org")));
    p.calls.call("person", {{"email", "cy@example.org"}}, p.ada.token, 404);

    const QString item = newItemId();
    p.calls.put(p.ada, item);
    // Taken before the share is made: the change check further down asks for what came after this
    // point, and a later cursor would miss the share.
    const QString cursor = p.calls.call("items", {}, p.bob.token)["now"].toString();
    p.share(item, p.bob);
    p.share(item, p.bob); // again: still one share

    const QJsonArray incoming = p.shares(p.bob)["incoming"].toArray();
    // ASSERT, not EXPECT, because the next line reads element 0.
    ASSERT_EQ(incoming.size(), 1);
    const QJsonObject share = incoming[0].toObject();
    EXPECT_EQ(share["item"].toObject()["id"].toString(), item);
    EXPECT_EQ(share["item"].toObject()["data"].toString(), "sealed record " + item);
    EXPECT_EQ(share["from"].toObject()["id"].toString(), p.ada.id);
    EXPECT_EQ(share["sealed"].toString(), "sealed to " + p.bob.id);
    EXPECT_EQ(share["signature"].toString(), "c2lnbmF0dXJl");
    const QJsonArray outgoing = p.shares(p.ada)["outgoing"].toArray();
    ASSERT_EQ(outgoing.size(), 1);
    EXPECT_EQ(outgoing[0].toObject()["id"].toString(), item);
    EXPECT_EQ(outgoing[0].toObject()["to"].toObject()["id"].toString(), p.bob.id);
    EXPECT_FALSE(outgoing[0].toObject()["once"].toBool());
    // Bob's own lists are untouched, but his change check sees the share.
    EXPECT_TRUE(p.calls.ids(p.bob).isEmpty());
    // Bob's full list is empty, yet asking since the cursor gives one entry, and one only although
    // the item was shared twice.
    EXPECT_EQ(p.calls.call("items", {{"since", cursor}}, p.bob.token)["items"].toArray().size(), 1);
    // Bob can't change what is shared with him.
    p.calls.call("trash", {{"id", item}}, p.bob.token, 404);

    // The owner's trash hides it from Bob until it is put back.
    p.calls.call("trash", {{"id", item}}, p.ada.token);
    EXPECT_TRUE(p.shares(p.bob)["incoming"].toArray().isEmpty());
    p.calls.call("restore", {{"id", item}}, p.ada.token);
    EXPECT_EQ(p.shares(p.bob)["incoming"].toArray().size(), 1);

    // Names the item and the recipient, and must clear both ends: Bob's incoming and Ada's
    // outgoing.
    p.calls.call("unshare", {{"id", item}, {"to", p.bob.id}}, p.ada.token);
    EXPECT_TRUE(p.shares(p.bob)["incoming"].toArray().isEmpty());
    EXPECT_TRUE(p.shares(p.ada)["outgoing"].toArray().isEmpty());

    // Purging an item ends its shares.
    p.share(item, p.bob);
    // The item was shared anew just before, since the unshare had already emptied Bob's list and
    // the check below would pass without the purge.
    p.calls.call("purge", {{"id", item}}, p.ada.token);
    EXPECT_TRUE(p.shares(p.bob)["incoming"].toArray().isEmpty());
}

TEST(TestStoreShares, OneTimeSharesAndRefusals)
{
    TwoPeople p;
    const QString item = newItemId();
    p.calls.put(p.ada, item);
    // The id in the answer is kept to match it with the entry Bob finds.
    const QString shareId = p.share(item, p.bob, true)["share"].toString();
    EXPECT_FALSE(shareId.isEmpty());
    const QJsonObject bobs = p.shares(p.bob);
    // A one-time share is listed under "once" and not under "incoming", so code that reads only
    // the latter never sees it.
    EXPECT_TRUE(bobs["incoming"].toArray().isEmpty());
    ASSERT_EQ(bobs["once"].toArray().size(), 1);
    const QJsonObject once = bobs["once"].toArray()[0].toObject();
    EXPECT_EQ(once["share"].toString(), shareId);
    EXPECT_EQ(once["from"].toObject()["id"].toString(), p.ada.id);
    EXPECT_FALSE(once["shared"].toString().isEmpty());
    // Nobody has opened the share in this test, and that shows as a missing key, not as an empty
    // value.
    EXPECT_FALSE(once.contains("opened"));
    // Ada's outgoing list holds both kinds of share, told apart by this flag; for the ordinary
    // share in the test above it is false.
    EXPECT_TRUE(p.shares(p.ada)["outgoing"].toArray()[0].toObject()["once"].toBool());

    struct Case {
        const char* name;
        QJsonObject body;
        int status;
    };
    // Each body has one thing wrong and is otherwise valid, so the status can only come from that.
    // An unknown person or item gives 404; a body that can't be accepted as it stands, sharing
    // with oneself included, gives 400.
    const std::vector<Case> cases = {
        {"with oneself", {{"id", item}, {"to", p.ada.id}, {"sealed", "s"}, {"signature", "c2ln"}}, 400},
        {"with no one", {{"id", item}, {"to", newItemId()}, {"sealed", "s"}, {"signature", "c2ln"}}, 404},
        {"no such item", {{"id", newItemId()}, {"to", p.bob.id}, {"sealed", "s"}, {"signature", "c2ln"}}, 404},
        {"signature not base64", {{"id", item}, {"to", p.bob.id}, {"sealed", "s"}, {"signature", "no!"}}, 400},
        {"no sealed key", {{"id", item}, {"to", p.bob.id}, {"signature", "c2ln"}}, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p.calls.call("share", c.body, p.ada.token, c.status);
    }
}

TEST(TestStoreShares, TravelModeAppliesToWhatIsSharedToo)
{
    TwoPeople p;
    const QString safe = newItemId(), unsafe = newItemId();
    // The two items differ only in the last argument of put, so that alone decides which one Bob
    // still sees.
    p.calls.put(p.ada, safe, 0, true);
    p.calls.put(p.ada, unsafe, 0, false);
    p.share(safe, p.bob);
    p.share(unsafe, p.bob);
    // Switched on after both shares were made: travel mode has to hide shares that already exist.
    p.calls.call("travel", {{"on", true}}, p.bob.token);
    const QJsonArray incoming = p.shares(p.bob)["incoming"].toArray();
    ASSERT_EQ(incoming.size(), 1);
    EXPECT_EQ(incoming[0].toObject()["item"].toObject()["id"].toString(), safe);
    // Bob's mode is his own: Ada still sees both.
    EXPECT_EQ(p.calls.ids(p.ada).size(), 2);
}
