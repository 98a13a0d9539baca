/*
 * Drives sharing between two accounts on one test store, then feeds hand-built server answers to
 * the function that reads share lists. The first test follows a share from finding a person
 * through sharing, editing and withdrawing. The second takes a real incoming element and alters
 * one property at a time, so that a dropped share can be traced to that property. The last covers
 * the outgoing and one-time lists, where a bad time is replaced but a bad id or sender costs the
 * element.
 */
#include "PersonJson.h"
#include "core/account/OnceShare.h"
#include "text/VaultTime.h"
#include "platform/Codec.h"
#include "platform/crypto/Keys.h"
#include "support/Accounts.h"

#include <nlohmann/json.hpp>

using test::runTask;

using test::personJson;

namespace {

using Json = nlohmann::ordered_json;

std::string utf8(const QString& text)
{
    return text.toStdString();
}

} // namespace

TEST(Sharing, ShareOpenAndWithdraw)
{
    // Both accounts sign up in the same store, which is what lets one find the other and receive
    // its shares.
    test::TestStore store;
    const test::Signup ada = test::signUp(store, QStringLiteral("ada@example.org"), QStringLiteral("correct horse 1"));
    const test::Signup bob = test::signUp(store, QStringLiteral("bob@example.org"), QStringLiteral("correct horse 2"));

    // People find each other by address, and the safety words each sees for the other are the
    // words the other sees for themselves.
    const VaultPerson bobSeen = runTask(ada.account->findPerson(QStringLiteral("bob@example.org")));
    const VaultPerson adaSeen = runTask(bob.account->findPerson(QStringLiteral("ada@example.org")));
    EXPECT_EQ(bobSeen.id, bob.account->id());
    EXPECT_EQ(bobSeen.email, QStringLiteral("bob@example.org"));
    EXPECT_EQ(bobSeen.safetyWords(), bob.account->safetyWords());
    EXPECT_EQ(adaSeen.safetyWords(), ada.account->safetyWords());
    EXPECT_NE(ada.account->safetyWords(), bob.account->safetyWords());
    EXPECT_EQ(ada.account->safetyWords().size(), 4);
    EXPECT_EQ(test::errorOf(ada.account->findPerson(QStringLiteral("nobody@example.org"))).status(), 404);

    const VaultSpace adaVault = runTask(ada.account->space(QStringLiteral("vault")));
    const VaultEntry item = runTask(adaVault.save(test::titledLogin(QStringLiteral("shared"))));
    // This second item is never shared. It is there so that the final count can show that
    // withdrawing a share removes nothing from the owner.
    const VaultEntry other = runTask(adaVault.save(test::titledLogin(QStringLiteral("kept"))));
    runTask(ada.account->share(item, bobSeen));

    const VaultAccount::Shares bobs = runTask(bob.account->shares());
    // An assertion that stops the test, since the next line indexes the list.
    ASSERT_EQ(bobs.incoming.size(), 1);
    const VaultEntry& got = bobs.incoming[0];
    EXPECT_EQ(got.id, item.id);
    EXPECT_EQ(got.record, item.record);
    // Bob ends up with the very item key Ada holds, not a copy encrypted under a new one.
    EXPECT_EQ(got.key, item.key);
    ASSERT_TRUE(got.sharedBy.has_value());
    EXPECT_EQ(*got.sharedBy, adaSeen);
    EXPECT_TRUE(bobs.outgoing.isEmpty());
    EXPECT_TRUE(bobs.once.isEmpty());
    // Bob's own listing stays his own.
    EXPECT_TRUE(runTask(bob.account->everything()).isEmpty());

    const VaultAccount::Shares adas = runTask(ada.account->shares());
    ASSERT_EQ(adas.outgoing.size(), 1);
    // The third value is the one-time flag and the fourth the time of opening, so a fresh direct
    // share has false and no time.
    EXPECT_EQ(adas.outgoing[0], (VaultAccount::Outgoing {item.id, bobSeen, false, std::nullopt}));
    EXPECT_TRUE(adas.incoming.isEmpty());

    // A later change reaches the recipient.
    VaultRecord renamed = item.record;
    renamed.title = QStringLiteral("shared, renamed");
    // Saving over the old entry is enough: share() isn't called again, yet Bob's next read shows
    // the new title.
    runTask(adaVault.save(renamed, item));
    // value(0) gives a default entry when the list is empty, so a lost share fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(runTask(bob.account->shares()).incoming.value(0).record.title, QStringLiteral("shared, renamed"));

    runTask(ada.account->unshare(item, bobSeen));
    EXPECT_TRUE(runTask(bob.account->shares()).incoming.isEmpty());
    EXPECT_TRUE(runTask(ada.account->shares()).outgoing.isEmpty());
    EXPECT_EQ(runTask(ada.account->everything()).size(), 2); // the owner keeps both
    (void)other;
}

TEST(Sharing, ForgedOrDamagedIncomingSharesAreDropped)
{
    test::TestStore store;
    const test::Signup ada = test::signUp(store, QStringLiteral("ada@example.org"), QStringLiteral("correct horse 1"));
    const test::Signup bob = test::signUp(store, QStringLiteral("bob@example.org"), QStringLiteral("correct horse 2"));
    const VaultPerson bobSeen = runTask(ada.account->findPerson(bob.email));
    const VaultSpace adaVault = runTask(ada.account->space(QStringLiteral("vault")));
    const VaultEntry item = runTask(adaVault.save(test::titledLogin(QStringLiteral("shared"))));
    runTask(ada.account->share(item, bobSeen));

    // The raw answer is fetched through Bob's own session, so the element to be altered has the
    // exact shape readShares() meets in use.
    const Json answer = runTask(bob.account->api().call(QStringLiteral("shares")));
    ASSERT_EQ(answer["incoming"].size(), 1u);
    const Json good = answer["incoming"][0];
    const QString sealed = QString::fromStdString(good["sealed"].get<std::string>());
    // Signs the statement that binds item id, recipient id and sealed text together. Changing one
    // of the three without signing again must make the element fail.
    auto signedBy = [&](const VaultCrypto::SymmetricKey& key, const QString& recipient, const QString& text) {
        return utf8(Codec::base64(Crypto::Ed25519::sign(key, VaultCrypto::shareStatement(item.id, recipient, text))));
    };
    // Wraps one element in an answer of its own and reads it as Bob, giving 1 when it is accepted
    // and 0 when it is dropped.
    auto readOne = [&](const Json& element) {
        Json list = Json::object();
        list["incoming"] = Json::array({element});
        return VaultAccount::readShares(list, bob.account->id(), bob.account->agreeKey()).incoming.size();
    };
    // The unaltered element has to pass first, otherwise the zeros below would prove nothing.
    EXPECT_EQ(readOne(good), 1u);

    // Ada's real signature over the right sealed text, but the statement names Ada as the
    // recipient while Bob is the one reading.
    Json otherRecipient = good;
    otherRecipient["signature"] = signedBy(ada.account->signKey(), ada.account->id(), sealed);
    // The seal would open for Bob and yield the right key; what fails is the signature, which
    // covers the earlier sealed text.
    Json resealed = good; // a fresh seal of the same key, under the old signature
    resealed["sealed"]
        = utf8(VaultCrypto::sealTo(bobSeen.agree, item.key, QStringLiteral("share:") + VaultCrypto::idText(item.id)));
    // Bob signs with his own key while the element still names Ada as the sender, so the signature
    // doesn't fit her.
    Json wrongSigner = good;
    wrongSigner["signature"] = signedBy(bob.account->signKey(), bob.account->id(), sealed);
    Json notBase64 = good;
    notBase64["signature"] = "not base64!";
    // Here the signature fits the new sealed text, so it is the unsealing with Bob's agreement key
    // that has to refuse it.
    Json wrongKey = good; // signed properly, but sealed to someone else's key
    const QString toAda = VaultCrypto::sealTo(Crypto::X25519::publicKey(ada.account->agreeKey()), item.key,
        QStringLiteral("share:") + VaultCrypto::idText(item.id));
    wrongKey["sealed"] = utf8(toAda);
    wrongKey["signature"] = signedBy(ada.account->signKey(), bob.account->id(), toAda);
    // The item id is part of both the signed statement and the label given to the seal, so a key
    // can't be moved to another item.
    Json swappedItem = good; // the signed key, but another item's id
    swappedItem["item"]["id"] = utf8(VaultCrypto::idText(QUuid::createUuid()));
    for (const Json* forged : {&otherRecipient, &resealed, &wrongSigner, &notBase64, &wrongKey, &swappedItem})
        EXPECT_EQ(readOne(*forged), 0u) << forged->dump();

    // The good one survives beside the forged ones, in the server's order.
    Json mixed = Json::object();
    // A forged element and an empty object are dropped one by one, and the good element between
    // them stays.
    mixed["incoming"] = Json::array({otherRecipient, good, Json::object()});
    EXPECT_EQ(VaultAccount::readShares(mixed, bob.account->id(), bob.account->agreeKey()).incoming.size(), 1);
    // One element that is not an object spoils that list only.
    mixed["incoming"] = Json::array({good, 5});
    EXPECT_TRUE(VaultAccount::readShares(mixed, bob.account->id(), bob.account->agreeKey()).incoming.isEmpty());
}

TEST(Sharing, OutgoingAndOnceListsReadLeniently)
{
    VaultPerson person {
        QStringLiteral("P-1"), QStringLiteral("p@example.org"), QByteArray(32, '\x09'), QByteArray(32, '\x0a')};
    const QUuid item = QUuid::createUuid();
    // Taken before the lists are read, so a time filled in with the present can't be earlier than
    // this.
    const double before = VaultTime::now();

    Json answer = Json::object();
    Json plain = Json::object();
    // Ids are sent here in upper case and must still read as the same QUuid.
    plain["id"] = utf8(VaultCrypto::idText(item).toUpper());
    plain["to"] = personJson(person);
    Json opened = plain;
    opened["once"] = true;
    opened["opened"] = "2025-03-01T10:15:30.125Z";
    Json unreadable = plain;
    unreadable["opened"] = "yesterday";
    // An id that doesn't parse leaves nothing to tie the share to, so this is the one outgoing
    // element that is dropped.
    Json badId = plain;
    badId["id"] = "{not-a-uuid}";
    answer["outgoing"] = Json::array({plain, opened, unreadable, badId});

    Json once = Json::object();
    once["share"] = "S-1";
    once["from"] = personJson(person);
    Json seen = once;
    seen["shared"] = "2025-03-01T10:15:30.125Z";
    seen["opened"] = "2025-03-02T10:15:30.125Z";
    // A one-time share without a sender is dropped, as is the next one, whose id is a number
    // instead of a string.
    Json noSender = once;
    noSender.erase("from");
    Json numericId = once;
    numericId["share"] = 7;
    answer["once"] = Json::array({once, seen, noSender, numericId});

    // The answer has no incoming list, so an arbitrary id and a fresh key are enough.
    const VaultAccount::Shares shares = VaultAccount::readShares(answer, QStringLiteral("me"), VaultCrypto::newKey());
    ASSERT_EQ(shares.outgoing.size(), 3);
    EXPECT_EQ(shares.outgoing[0], (VaultAccount::Outgoing {item, person, false, std::nullopt}));
    const double march1
        = VaultTime::fromDateTime(QDateTime::fromString(QStringLiteral("2025-03-01T10:15:30.125Z"), Qt::ISODateWithMs));
    EXPECT_EQ(shares.outgoing[1], (VaultAccount::Outgoing {item, person, true, march1}));
    // A time that can't be read still counts as opened; treating it as missing would show an
    // opened share as unopened.
    ASSERT_TRUE(shares.outgoing[2].opened.has_value());
    EXPECT_GE(*shares.outgoing[2].opened, before); // unreadable: now

    ASSERT_EQ(shares.once.size(), 2);
    EXPECT_EQ(shares.once[0].id, QStringLiteral("S-1"));
    EXPECT_EQ(shares.once[0].from, person);
    EXPECT_GE(shares.once[0].shared, before); // missing: now
    EXPECT_FALSE(shares.once[0].opened.has_value());
    EXPECT_EQ(shares.once[1].shared, march1);
    // Times are in seconds, so the opening one day later is 86400 more.
    EXPECT_EQ(shares.once[1].opened, march1 + 86400);
    EXPECT_TRUE(shares.incoming.isEmpty());
}
