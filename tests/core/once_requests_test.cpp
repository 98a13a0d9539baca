// One-time shares and requests for items between account holders on the real store.
#include "platform/Codec.h"
#include "platform/crypto/Keys.h"
#include "support/Accounts.h"

#include <nlohmann/json.hpp>

using test::runTask;
using Json = nlohmann::ordered_json;

namespace {

// Members are initialised in the order they are declared, and that order matters: the store must
// exist before the sign-ups, and both accounts before either can look the other up. bobSeen is Bob
// as Ada finds him, and adaSeen is Ada as Bob finds her.
struct ThreePeople : ::testing::Test {
    test::TestStore store;
    test::Signup ada = test::signUp(store, QStringLiteral("ada@example.org"), QStringLiteral("correct horse 1"));
    test::Signup bob = test::signUp(store, QStringLiteral("bob@example.org"), QStringLiteral("correct horse 2"));
    test::Signup carol = test::signUp(store, QStringLiteral("carol@example.org"), QStringLiteral("correct horse 3"));
    VaultPerson bobSeen = runTask(ada.account->findPerson(bob.email));
    VaultPerson adaSeen = runTask(bob.account->findPerson(ada.email));
};

// True just for a VaultError of the damaged kind. Another kind, or no exception, gives false, and
// an exception of another type passes through and fails the test.
bool damaged(const std::function<void()>& run)
{
    try {
        run();
    } catch (const VaultError& e) {
        return e.kind() == VaultError::Case::damaged;
    }
    return false;
}

} // namespace

TEST_F(ThreePeople, ShareOnceRevealOnceAndOnlyToTheRecipient)
{
    const VaultSpace vault = runTask(ada.account->space(QStringLiteral("vault")));
    const VaultEntry item = runTask(vault.save(test::titledLogin(QStringLiteral("Wi-Fi"))));
    runTask(ada.account->shareOnce(item, bobSeen));

    const QList<OnceShare> once = runTask(bob.account->shares()).once;
    // The entry at index 0 is read from here on, so an empty list has to end the test.
    ASSERT_EQ(once.size(), 1);
    EXPECT_EQ(once[0].from, adaSeen);
    EXPECT_FALSE(once[0].opened.has_value());
    EXPECT_TRUE(runTask(bob.account->shares()).incoming.isEmpty()); // seen once, never kept

    // Carol can't reveal what was shared with Bob, and doesn't learn whether it exists.
    EXPECT_EQ(test::errorOf(carol.account->reveal(once[0])).status(), 404);

    // Calls the store directly to keep the raw answer, which is altered further down. This uses up
    // the one reveal, so the next attempt gets 410. It also shows that Carol's refused attempt did
    // not use it up.
    Json body = Json::object();
    body["share"] = once[0].id.toStdString();
    const Json answer = runTask(bob.account->api().call(QStringLiteral("reveal"), body));
    // Opening needs just the answer, the share and Bob's id and key, so the same answer can be
    // opened repeatedly without asking the store again.
    EXPECT_EQ(VaultAccount::openRevealed(answer, once[0], bob.account->id(), bob.account->agreeKey()), item.record);
    EXPECT_EQ(test::errorOf(bob.account->reveal(once[0])).status(), 410);
    // The share stays listed after the reveal, now with its opening time. value(0) gives a default
    // entry if the list is empty, so the check would fail without reading out of bounds.
    EXPECT_TRUE(runTask(bob.account->shares()).once.value(0).opened.has_value());

    // The item id written in upper case still opens; anything signed by or for someone else does not.
    Json upper = answer;
    upper["item"] = VaultCrypto::idText(item.id).toUpper().toStdString();
    EXPECT_EQ(VaultAccount::openRevealed(upper, once[0], bob.account->id(), bob.account->agreeKey()), item.record);
    // The forged statements cover the same sealed text as the real one, so just the signer or the
    // recipient differs in each.
    const QString sealed = QString::fromStdString(answer["sealed"].get<std::string>());
    Json byCarol = answer;
    // The right statement, signed with the wrong person's key.
    byCarol["signature"] = Codec::base64(Crypto::Ed25519::sign(carol.account->signKey(),
                                             VaultCrypto::shareStatement(item.id, bob.account->id(), sealed)))
                               .toStdString();
    Json forCarol = answer;
    // Ada's real key, but the statement names Carol. A signature made for one recipient must not
    // pass for another.
    forCarol["signature"] = Codec::base64(Crypto::Ed25519::sign(ada.account->signKey(),
                                              VaultCrypto::shareStatement(item.id, carol.account->id(), sealed)))
                                .toStdString();
    Json noItem = answer;
    noItem["item"] = "not a uuid";
    for (const Json* bad : {&byCarol, &forCarol, &noItem})
        EXPECT_TRUE(damaged([&] { VaultAccount::openRevealed(*bad, once[0], bob.account->id(), bob.account->agreeKey()); }));
}

TEST_F(ThreePeople, AskWithANoteDeclineAndOnlyTheAskedPersonAnswers)
{
    // This request is made first and has a note, and the next has none, so the two can be told
    // apart in the lists by order and by note.
    const QString id = runTask(bob.account->ask(adaSeen, VaultRecord::Kind::wifi, QStringLiteral("the office one"), std::nullopt));
    EXPECT_FALSE(id.isEmpty());
    runTask(bob.account->ask(adaSeen, VaultRecord::Kind::card, QString(), std::nullopt));

    const VaultRequests adas = runTask(ada.account->requests());
    ASSERT_EQ(adas.incoming.size(), 2);
    const VaultRequest& asked = adas.incoming[1]; // newest first
    EXPECT_EQ(asked.id, id);
    EXPECT_EQ(asked.kind, VaultRecord::Kind::wifi);
    EXPECT_EQ(asked.note, std::optional<QString>(QStringLiteral("the office one")));
    EXPECT_EQ(asked.person, runTask(ada.account->findPerson(bob.email)));
    EXPECT_FALSE(adas.incoming[0].note.has_value());
    EXPECT_TRUE(asked.isOpen());

    const VaultRequests bobs = runTask(bob.account->requests());
    ASSERT_EQ(bobs.outgoing.size(), 2);
    EXPECT_FALSE(bobs.outgoing[1].note.has_value()); // sealed to Ada: Bob's list carries none

    EXPECT_EQ(test::errorOf(carol.account->answer(asked, true)).status(), 404);
    // The person who made the request can't answer it either, and gets the same 404 as a stranger.
    EXPECT_EQ(test::errorOf(bob.account->answer(asked, true)).status(), 404);
    // Passing true declines the request, as Bob's list shows afterwards.
    runTask(ada.account->answer(asked, true));
    const VaultRequest declined = runTask(bob.account->requests()).outgoing.value(1);
    EXPECT_TRUE(declined.declined.has_value());
    EXPECT_FALSE(declined.isOpen());
    // A request takes one answer. The local copy still says it is open, so the refusal can't come
    // from that copy.
    EXPECT_EQ(test::errorOf(ada.account->answer(asked, false)).status(), 409);
}

TEST_F(ThreePeople, RequestListsReadLeniently)
{
    const Json good = runTask(ada.account->api().call(QStringLiteral("requests")));
    ASSERT_TRUE(good["incoming"].empty());
    // A note of two spaces is neither trimmed nor treated as missing, which is checked below.
    runTask(bob.account->ask(adaSeen, VaultRecord::Kind::ssh, QStringLiteral("  "), std::nullopt));
    Json answer = runTask(ada.account->api().call(QStringLiteral("requests")));
    ASSERT_EQ(answer["incoming"].size(), 1u);
    const Json element = answer["incoming"][0];
    Json unknownKind = element;
    unknownKind["kind"] = "spaceship";
    Json otherKey = element; // a note sealed for someone else: the request stays, without a note
    // Sealed with Bob's key under a label that names Ada, so Ada's key can't open it.
    otherKey["note"] = VaultCrypto::sealTo(bobSeen.agree, QByteArray("hi"), QStringLiteral("ask:") + ada.account->id())
                           .toStdString();
    Json answered = element;
    answered["answered"] = "2026-01-02T03:04:05.678Z";
    answer["incoming"] = Json::array({unknownKind, element, otherKey, answered});
    const VaultRequests read = VaultAccount::readRequests(answer, ada.account->id(), ada.account->agreeKey());
    // Four elements go in and three come out: the unknown kind is dropped without spoiling the
    // rest, so index 0 is the untouched element, 1 the unreadable note and 2 the answered one.
    ASSERT_EQ(read.incoming.size(), 3);
    EXPECT_EQ(read.incoming[0].note, std::optional<QString>(QStringLiteral("  ")));
    EXPECT_FALSE(read.incoming[1].note.has_value());
    EXPECT_FALSE(read.incoming[2].isOpen());
    // Neither an element from the incoming list nor a bare string makes an outgoing request, and
    // the result is an empty list, not an exception.
    answer["outgoing"] = Json::array({element, "x"});
    EXPECT_TRUE(VaultAccount::readRequests(answer, ada.account->id(), ada.account->agreeKey()).outgoing.isEmpty());
}
