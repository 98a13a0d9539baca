// The app's end of connecting, against the real store: a destination makes its link, the Rariv
// grants, the destination keeps the grant and works in its own space; replies that do not belong
// to it change nothing; a revoked grant is forgotten at the next call. And the grant stores.
#include "support/Accounts.h"

#include "core/account/VaultConnectRequest.h"
#include "demo/DemoRun.h"
#include "platform/Codec.h"
#include "platform/secrets/SecretStore.h"
#include "siblings/connect/GrantStore.h"
#include "siblings/connect/VaultDestination.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

using test::runTask;
using Json = nlohmann::ordered_json;

namespace {

// A store that refuses its first writes, as a locked keyring would.
class RefusingStore : public MemoryGrantStore {
public:
    // Saves still to be refused. With the starting value of 1 the first save stores nothing and
    // answers false, and the second goes through to the memory store.
    int refusals = 1;
    QCoro::Task<bool> save(QByteArray payload, QString app) override
    {
        if (refusals > 0) {
            --refusals;
            co_return false;
        }
        const bool kept = co_await MemoryGrantStore::save(payload, app);
        co_return kept;
    }
};

// Making a destination also reads its store, so one made over a store that holds a usable grant is
// connected from the start, and one over an empty store is not.
std::shared_ptr<VaultDestination> destination(std::shared_ptr<GrantStore> store, const QString& app = QStringLiteral("pellan"))
{
    return runTask(VaultDestination::make(app, QStringLiteral("quenor-") + app, std::move(store)));
}

// The Rariv's side: parse the link and grant it.
QUrl answer(VaultAccount& account, const QUrl& link)
{
    // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
    // function that gives back a QUrl.
    const auto request = VaultConnectRequest::fromLink(link);
    EXPECT_TRUE(request);
    return runTask(account.grant(*request));
}

// A reply sealed by hand to the link's key: `payload` under `info`.
QUrl sealedReply(const QUrl& link, const QByteArray& payload, const QString& info)
{
    const auto request = VaultConnectRequest::fromLink(link);
    const QString sealed = VaultCrypto::sealTo(request->publicKey, payload, info);
    return QUrl(request->replyScheme + QStringLiteral("://vault?") + VaultConnectRequest::queryItem("grant", sealed));
}

// Gives back the full path. The file is closed, and its bytes written out, when the QFile goes out
// of scope, which is before the caller can read it.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return file.fileName();
}

// The grant store is shared with the destinations made over it and outlives them. That lets a test
// look behind a destination's back, or make a second one that finds what the first one kept.
struct Destination : ::testing::Test {
    test::TestStore store;
    test::Signup me = test::signUp(store, QStringLiteral("apps@example.org"), QStringLiteral("correct horse battery"));
    std::shared_ptr<MemoryGrantStore> grants = std::make_shared<MemoryGrantStore>();
    QTemporaryDir dir;
};

} // namespace

TEST_F(Destination, ConnectsSavesListsAndRestores)
{
    const auto pellan = destination(grants);
    EXPECT_FALSE(pellan->isConnected());
    // Without a connection the call fails with an error of its own, whose description tells the
    // person what to do.
    const VaultError notConnected = test::errorOf(pellan->list());
    EXPECT_EQ(notConnected, VaultError::notConnected());
    EXPECT_EQ(notConnected.description(), "Connect Quenor Rariv first.");

    const QUrl link = pellan->connectLink();
    const auto request = VaultConnectRequest::fromLink(link);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->nonce.size(), 24);
    EXPECT_TRUE(runTask(pellan->handle(answer(*me.account, link))));
    ASSERT_TRUE(pellan->isConnected());
    EXPECT_EQ(pellan->connectedSpace()->api().from(), "pellan");

    // 70,003 bytes, more than 64 KiB, with a different ending, so a cut or misplaced tail shows in
    // the comparison below.
    const QByteArray bytes = QByteArray(70000, 'q') + "end";
    const VaultEntry saved = runTask(pellan->save(writeFile(dir, "shot.png", bytes)));
    EXPECT_EQ(saved.record.title, "shot.png");
    const QList<VaultEntry> listed = runTask(pellan->list());
    ASSERT_EQ(listed.size(), 1);
    // A folder of its own, so that the restored file doesn't meet the original shot.png in dir.
    QTemporaryDir out;
    QFile restored(runTask(pellan->restore(listed[0], out.path())));
    ASSERT_TRUE(restored.open(QIODevice::ReadOnly));
    EXPECT_EQ(restored.readAll(), bytes);
    // Trashing takes the entry out of the list and untrashing puts the same entry back, so the
    // size goes 1, 0, 1.
    runTask(pellan->trash(listed[0]));
    EXPECT_TRUE(runTask(pellan->list()).isEmpty());
    runTask(pellan->untrash(listed[0]));
    EXPECT_EQ(runTask(pellan->list()).size(), 1);

    // The file is in pellan's space, not in the person's own.
    const VaultSpace own = runTask(me.account->space(QStringLiteral("vault")));
    EXPECT_TRUE(runTask(own.list()).isEmpty());
    // The grant's token works in its own space only.
    const VaultSpace elsewhere(QStringLiteral("vault"), own.key(), pellan->connectedSpace()->client());
    EXPECT_EQ(test::errorOf(elsewhere.save(test::titledLogin(QStringLiteral("sneaky")))).status(), 403);
    EXPECT_GT(runTask(pellan->usage()).used, 0);

    // A new destination on the same store is connected at once.
    const auto again = destination(grants);
    EXPECT_TRUE(again->isConnected());
    EXPECT_EQ(runTask(again->email()), "apps@example.org");
    // Clears the connection in the object and the payload in the store; the two lines below check
    // one each.
    runTask(again->forget());
    EXPECT_FALSE(again->isConnected());
    EXPECT_FALSE(runTask(grants->load(QStringLiteral("pellan"))));
    runTask(again->forget()); // harmless twice
}

TEST_F(Destination, RepliesThatAreNotItsOwnChangeNothing)
{
    const auto pellan = destination(grants);
    const QUrl first = pellan->connectLink();
    const QUrl firstReply = answer(*me.account, first);
    // Making a second link replaces the pending one, so the reply to the first is now out of date
    // although it was properly granted.
    const QUrl second = pellan->connectLink();
    const QUrl secondReply = answer(*me.account, second);
    const auto nonce = VaultConnectRequest::fromLink(second)->nonce;
    // A payload that would be accepted under the pending nonce. The JSON variants below each
    // change one field of it, so each refusal can be put down to that field.
    const QByteArray own = runTask(me.account->grantPayload(QStringLiteral("pellan"), nonce));
    // Properly made under the right nonce, but for another app's space.
    const QByteArray kadle = runTask(me.account->grantPayload(QStringLiteral("kadle"), nonce));
    Json shortKey = Json::parse(own.toStdString());
    shortKey["key"] = Codec::base64(QByteArray(16, 'k')).toStdString();
    Json noServer = Json::parse(own.toStdString());
    noServer["server"] = "not a server";
    Json otherNonce = Json::parse(own.toStdString());
    otherNonce["nonce"] = "other";
    Json noNonce = Json::parse(own.toStdString());
    noNonce.erase("nonce");

    // The two copies keep the sealed grant of the good reply and change the address alone.
    QUrl otherScheme = secondReply;
    otherScheme.setScheme(QStringLiteral("quenor-kadle"));
    QUrl otherHost = secondReply;
    otherHost.setHost(QStringLiteral("connect"));
    const auto bytes = [](const Json& j) { return QByteArray::fromStdString(j.dump()); };
    const QList<std::pair<const char*, QUrl>> refused {
        {"the reply to the older link", firstReply},
        {"another app's scheme", otherScheme},
        {"another host", otherHost},
        {"no grant item", QUrl(QStringLiteral("quenor-pellan://vault?grunt=x"))},
        {"sealed with another app's info", sealedReply(second, own, QStringLiteral("grant:kadle"))},
        {"a payload naming another space", sealedReply(second, kadle, QStringLiteral("grant:pellan"))},
        {"a 16-byte key", sealedReply(second, bytes(shortKey), QStringLiteral("grant:pellan"))},
        {"a server that is no address", sealedReply(second, bytes(noServer), QStringLiteral("grant:pellan"))},
        {"another nonce", sealedReply(second, bytes(otherNonce), QStringLiteral("grant:pellan"))},
        {"no nonce", sealedReply(second, bytes(noNonce), QStringLiteral("grant:pellan"))},
        {"not JSON", sealedReply(second, "[1]", QStringLiteral("grant:pellan"))},
    };
    // After each refused reply the destination must still be unconnected and its store empty;
    // `what` names the case in a failure.
    for (const auto& [what, reply] : refused) {
        EXPECT_FALSE(runTask(pellan->handle(reply))) << what;
        EXPECT_FALSE(pellan->isConnected()) << what;
        EXPECT_FALSE(runTask(grants->load(QStringLiteral("pellan")))) << what;
    }
    // Nothing above touched the pending link: its own reply still connects, once.
    EXPECT_TRUE(runTask(pellan->handle(secondReply)));
    // The first success used up the pending link, so the very same reply is turned away the second
    // time.
    EXPECT_FALSE(runTask(pellan->handle(secondReply)));

    // A stored payload that no longer makes a space leaves a new destination unconnected.
    runTask(grants->save(bytes(shortKey), QStringLiteral("pellan")));
    EXPECT_FALSE(destination(grants)->isConnected());
    EXPECT_TRUE(runTask(grants->load(QStringLiteral("pellan"))));
}

TEST_F(Destination, RefusedStoreKeepsTheReplyAnswerable)
{
    auto refusing = std::make_shared<RefusingStore>();
    const auto pellan = destination(refusing);
    const QUrl reply = answer(*me.account, pellan->connectLink());
    // The refused save makes handle() answer false and leaves the link pending, so the same reply
    // succeeds below once the store accepts it. Being connected therefore implies that the grant
    // was kept.
    EXPECT_FALSE(runTask(pellan->handle(reply)));
    EXPECT_FALSE(pellan->isConnected());
    EXPECT_TRUE(runTask(pellan->handle(reply)));
    EXPECT_TRUE(pellan->isConnected());
}

TEST_F(Destination, RevokedGrantIsForgottenAndUndoBringsItBack)
{
    const auto pellan = destination(grants);
    ASSERT_TRUE(runTask(pellan->handle(answer(*me.account, pellan->connectLink()))));
    // Copied now, because the 401 further down makes the destination remove it from the store.
    const QByteArray payload = *runTask(grants->load(QStringLiteral("pellan")));
    const QList<VaultAccount::ConnectedApp> apps = runTask(me.account->connectedApps());
    ASSERT_EQ(apps.size(), 1);

    runTask(me.account->disconnect(apps[0].grant));
    // The destination isn't told of the revocation; it learns of it from this 401 and only then
    // forgets the grant.
    EXPECT_EQ(test::errorOf(pellan->list()).status(), 401);
    EXPECT_FALSE(pellan->isConnected());
    EXPECT_FALSE(runTask(grants->load(QStringLiteral("pellan"))));

    // With true as second argument the same grant id is brought back to life. The saved payload
    // then works again, used directly because pellan no longer holds it.
    runTask(me.account->disconnect(apps[0].grant, true));
    const VaultSpace back = VaultDestination::space(payload, QStringLiteral("pellan"));
    EXPECT_TRUE(runTask(back.list(false)).isEmpty());
}

TEST(GrantStores, SecretStoreSideReplacesInPlaceAndReportsARefusal)
{
    auto secrets = std::make_shared<MemorySecretStore>();
    SecretGrantStore store(secrets);
    EXPECT_EQ(store.service(), "com.quenor.vault.connection");
    EXPECT_TRUE(runTask(store.save("one", QStringLiteral("pellan"))));
    // A second save for the same app takes the place of the first, so the count stays at 1 and
    // "two" is found.
    EXPECT_TRUE(runTask(store.save("two", QStringLiteral("pellan"))));
    EXPECT_EQ(secrets->count(), 1);
    EXPECT_EQ(runTask(secrets->find(QStringLiteral("com.quenor.vault.connection"), QStringLiteral("pellan"))), "two");
    secrets->setFailWrites(true);
    // A refused write is answered with false and leaves the earlier value, "two", readable.
    EXPECT_FALSE(runTask(store.save("three", QStringLiteral("pellan"))));
    EXPECT_EQ(runTask(store.load(QStringLiteral("pellan"))), "two");
    // Removing counts as a write too, so this one has no effect; the call after writes are allowed
    // again is the one that empties the store.
    runTask(store.remove(QStringLiteral("pellan"))); // refused, not reported
    secrets->setFailWrites(false);
    runTask(store.remove(QStringLiteral("pellan")));
    EXPECT_FALSE(runTask(store.load(QStringLiteral("pellan"))));
}

TEST_F(Destination, DemonstrationDeliversIntoTheAppsOwnSpaces)
{
    VaultDemo::Run run;
    run.account = me.account;
    runTask(VaultDemo::deliverSiblingFiles(run));
    // Reads a space through the person's account as title and size, with -1 for an entry that has
    // no file. The map sorts by title, so the order of delivery doesn't matter.
    const auto files = [&](const QString& space) {
        QMap<QString, qint64> out;
        for (const VaultEntry& entry : runTask(runTask(me.account->space(space)).list()))
            out.insert(entry.record.title, entry.record.file ? entry.record.file->size : -1);
        return out;
    };
    EXPECT_EQ(files(QStringLiteral("kadle")),
        (QMap<QString, qint64> {{"Desktop tidy-up, 4 Nov.zip", 5200000}, {"Downloads tidy-up, 28 Oct.zip", 3100000}}));
    EXPECT_EQ(files(QStringLiteral("drisk")), (QMap<QString, qint64> {{"quenor-site, Git backup.bundle", 7400000}}));
    EXPECT_TRUE(files(QStringLiteral("vault")).isEmpty());
    // Each delivery ran its own exchange.
    EXPECT_EQ(runTask(me.account->connectedApps()).size(), 3);
}
