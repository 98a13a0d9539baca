#include "support/Accounts.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <thread>

using test::runTask;
using Json = nlohmann::ordered_json;

using test::client;
using test::errorOf;
using test::mailedCode;
using test::signUp;
using test::Signup;
using test::testRounds;
using test::titledLogin;

TEST(VaultAccount, SignUpSignInAndKeepItems)
{
    test::TestStore store;
    const Signup me = signUp(store, QStringLiteral(" \tAda@Example.ORG\t"), QStringLiteral("correct horse battery"));
    EXPECT_EQ(me.email, QStringLiteral("ada@example.org"));
    EXPECT_EQ(me.account->email(), QStringLiteral("ada@example.org"));
    EXPECT_TRUE(me.account->spaceKeys().isEmpty());

    // Sign in afresh, as the door does on every unlock.
    auto account
        = runTask(VaultAccount::signIn(QStringLiteral("ADA@example.org "), me.password, me.secretKey, client(store)));
    EXPECT_EQ(account->id(), me.account->id());
    EXPECT_EQ(account->accountKey(), me.account->accountKey());
    EXPECT_EQ(account->agreeKey(), me.account->agreeKey());

    // The first use of a space creates its key; a second handle opens the same key with no request.
    VaultSpace vault = runTask(account->space(QStringLiteral("vault")));
    VaultSpace again = runTask(account->space(QStringLiteral("vault")));
    EXPECT_EQ(vault.key(), again.key());

    QList<VaultEntry> saved;
    for (const char* title : {"one", "two", "three"})
        saved << runTask(vault.save(titledLogin(QString::fromLatin1(title))));
    EXPECT_EQ(saved[0].version, 1);
    const QList<VaultEntry> listed = runTask(vault.list());
    ASSERT_EQ(listed.size(), 3);
    EXPECT_EQ(listed[0].record.title, QStringLiteral("three")); // newest first
    EXPECT_EQ(listed[2].record.title, QStringLiteral("one"));
    EXPECT_EQ(listed[0].record.value(QStringLiteral("Password")), QStringLiteral("pw-three"));

    // Saving in place keeps the id and key and moves the version on.
    VaultRecord changed = saved[0].record;
    changed.title = QStringLiteral("one, renamed");
    const VaultEntry resaved = runTask(vault.save(changed, saved[0]));
    EXPECT_EQ(resaved.id, saved[0].id);
    EXPECT_EQ(resaved.key, saved[0].key);
    EXPECT_EQ(resaved.version, saved[0].version + 1);

    runTask(vault.trash(listed[1]));
    EXPECT_EQ(runTask(vault.list(false)).size(), 2);
    const QList<VaultEntry> withTrash = runTask(vault.list());
    EXPECT_EQ(withTrash.size(), 3);
    EXPECT_EQ(
        std::count_if(withTrash.begin(), withTrash.end(), [](const VaultEntry& e) { return e.trashed.has_value(); }),
        1);
    runTask(vault.untrash(listed[1]));
    EXPECT_EQ(runTask(vault.list(false)).size(), 3);
    runTask(vault.purge(listed[1]));
    EXPECT_EQ(runTask(vault.list()).size(), 2);

    // everything() sees the same items, and a second call opens nothing again.
    const QList<VaultEntry> all = runTask(account->everything());
    EXPECT_EQ(all.size(), 2);
    EXPECT_EQ(account->lastOpenedCount(), 2);
    EXPECT_EQ(runTask(account->everything()), all);
    EXPECT_EQ(account->lastOpenedCount(), 0);

    EXPECT_EQ(runTask(account->usage()).records, 2);
}

TEST(VaultAccount, RefusalsAndIsolation)
{
    test::TestStore store;
    const Signup ada = signUp(store, QStringLiteral("ada@example.org"), QStringLiteral("correct horse battery"));
    const Signup bob = signUp(store, QStringLiteral("bob@example.org"), QStringLiteral("another long password"));

    EXPECT_EQ(errorOf(VaultAccount::signIn(ada.email, QStringLiteral("wrong password!"), ada.secretKey, client(store)))
                  .kind(),
        VaultError::Case::server);
    EXPECT_EQ(errorOf(VaultAccount::signIn(ada.email, ada.password, bob.secretKey, client(store))).kind(),
        VaultError::Case::server);

    // A wrong e-mailed code is refused by the server.
    auto pending = runTask(VaultAccount::registerAccount(
        QStringLiteral("cy@example.org"), QStringLiteral("a long password"), client(store), testRounds));
    const QString right = mailedCode(store, pending.email);
    const QString wrong = right == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    EXPECT_EQ(errorOf(pending.finish(wrong)).kind(), VaultError::Case::server);

    VaultSpace adaVault = runTask(ada.account->space(QStringLiteral("vault")));
    const VaultEntry secret = runTask(adaVault.save(titledLogin(QStringLiteral("ada's"))));
    VaultSpace bobVault = runTask(bob.account->space(QStringLiteral("vault")));
    EXPECT_TRUE(runTask(bob.account->everything()).isEmpty());
    // Bob cannot touch Ada's item: it answers as if it did not exist.
    const VaultError e = errorOf(bobVault.trash(secret));
    EXPECT_EQ(e.kind(), VaultError::Case::server);
    EXPECT_EQ(e.status(), 404);
    EXPECT_EQ(runTask(ada.account->everything()).size(), 1);
}

TEST(VaultAccount, SignInRefusesRoundsOutsideTheSafeRange)
{
    // A server that asks for too few or too many rounds is refused before any key is derived, as
    // settings this app does not support; rounds that are no whole number are a damaged answer.
    const struct {
        Json rounds;
        std::optional<VaultError> error; // none: the rounds are taken and the login goes out
    } cases[] = {
        {Json(9999), VaultError::unsupported()},
        {Json(10000001), VaultError::unsupported()},
        {Json(1e300), VaultError::unsupported()},
        {Json(18446744073709551615ULL), VaultError::unsupported()},
        {Json("650000"), VaultError::damaged()},
        {Json(650000.5), VaultError::damaged()},
        {Json(true), VaultError::damaged()},
        {Json(10000.0), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rounds.dump());
        httplib::Server server;
        server.set_keep_alive_max_count(1);
        const int port = server.bind_to_any_port("127.0.0.1");
        bool loginSent = false;
        server.Post("/api/vault/salt", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(
                Json {{"salt", "AAAAAAAAAAAAAAAAAAAAAA=="}, {"rounds", c.rounds}}.dump(), "application/json");
        });
        server.Post("/api/vault/login", [&](const httplib::Request&, httplib::Response& res) {
            loginSent = true;
            res.set_content("{}", "application/json");
        });
        std::thread thread([&] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::yield();
        auto api = std::make_shared<VaultAPI>(
            QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), QStringLiteral("vault"));
        const VaultError error
            = errorOf(VaultAccount::signIn(QStringLiteral("a@b.c"), QStringLiteral("pw"), SecretKey::make(), api));
        // Taken rounds lead to the login, whose empty answer holds no account.
        EXPECT_EQ(error, c.error.value_or(VaultError::damaged()));
        EXPECT_EQ(loginSent, !c.error);
        server.stop();
        thread.join();
    }
}

TEST(VaultAccount, RegisterRefusesRoundsSignInWouldRefuse)
{
    test::TestStore store;
    for (const qint64 rounds : {VaultAccount::minRounds - 1, VaultAccount::maxRounds + 1}) {
        SCOPED_TRACE(rounds);
        EXPECT_EQ(errorOf(VaultAccount::registerAccount(
                      QStringLiteral("ada@example.org"), QStringLiteral("pw"), client(store), rounds)),
            VaultError::unsupported());
    }
    // Nothing reached the server.
    EXPECT_TRUE(mailedCode(store, QStringLiteral("ada@example.org")).isEmpty());
}

TEST(VaultAccount, NormalisesOnlyBlanksAndCase)
{
    EXPECT_EQ(VaultAccount::normaliseEmail(QStringLiteral(" \tA@B.C\t ")), QStringLiteral("a@b.c"));
    EXPECT_EQ(VaultAccount::normaliseEmail(QStringLiteral("a@b.c\n")), QStringLiteral("a@b.c\n"));
    EXPECT_EQ(VaultAccount::normaliseEmail(QStringLiteral(" ΟΔΟΣ@x.gr\t")), QStringLiteral("οδος@x.gr"));
}

// The owner's sign-up stays open past its code; someone else then registers the address and the
// newest code goes to the owner's mail. Typed into the owner's sign-up, that code confirms
// nothing: the other party's keys never become an account the owner's code confirmed.
TEST(VaultAccount, ACodeConfirmsOnlyTheSignUpItWasMailedFor)
{
    test::TestStore store;
    const QString email = QStringLiteral("ada@example.org");
    const VaultAccount::Pending owner
        = runTask(VaultAccount::registerAccount(email, QStringLiteral("owner's password"), client(store), testRounds));
    const QByteArray later = "{\"advance\":" + QByteArray::number(15 * 60 + 1) + "}";
    ASSERT_EQ(store.send("POST", store.url().resolved(QUrl(QStringLiteral("/test/clock"))), later, "application/json")
                  .status,
        200);
    const VaultAccount::Pending other
        = runTask(VaultAccount::registerAccount(email, QStringLiteral("other password"), client(store), testRounds));
    const QString newest = mailedCode(store, email);

    EXPECT_EQ(errorOf(owner.finish(newest)),
        VaultError::server(403,
            QStringLiteral(
                "This code was sent for another sign-up of this address. Sign up again to get a code of your own.")));
    EXPECT_FALSE(owner.api->token());
    // Nothing was confirmed: the other party cannot sign in.
    EXPECT_EQ(errorOf(VaultAccount::signIn(email, QStringLiteral("other password"), other.secretKey, client(store)))
                  .status(),
        403);
    // The code still belongs to the registration it was mailed for, through that registration's
    // own client only.
    const auto confirmed = runTask(other.finish(newest));
    EXPECT_EQ(confirmed->email(), email);
}

// An upload carries the headers its target names and no content type of the client's own: the
// store's storage address names one and receives it; the same kind of address without "headers"
// receives none, and the file is stored all the same.
TEST(VaultAccount, UploadsSendOnlyTheHeadersTheTargetNames)
{
    test::TestStore store;
    const Signup me = signUp(store, QStringLiteral("ada@example.org"), QStringLiteral("correct horse battery"));
    const VaultSpace vault = runTask(me.account->space(QStringLiteral("vault")));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("locked"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray(5000, 'x'));
    out.close();

    struct Case {
        const char* what;
        bool keepHeaders;
        const char* contentType; // as the store receives it; null: none
    };
    for (const Case& c : {Case {"headers named", true, "application/octet-stream"}, Case {"none named", false, nullptr}}) {
        SCOPED_TRACE(c.what);
        const QUuid id = QUuid::createUuid();
        Json body = vault.lockedBody(titledLogin(QStringLiteral("f")), id, VaultCrypto::newKey());
        body["type"] = "file";
        body["size"] = 5000;
        Json target = runTask(me.account->api().call(QStringLiteral("put"), body))["upload"];
        if (!c.keepHeaders)
            target.erase("headers");
        runTask(me.account->api().upload(file, target));
        const QJsonArray lines = store.get(QStringLiteral("/test/upload-headers")).json()["headers"].toArray();
        QStringList contentTypes;
        bool authorized = false;
        for (const QJsonValue& line : lines) {
            const QString name = line.toArray()[0].toString().toLower();
            if (name == QLatin1String("content-type"))
                contentTypes << line.toArray()[1].toString();
            authorized = authorized || name == QLatin1String("authorization");
        }
        EXPECT_EQ(contentTypes, c.contentType ? QStringList {QString::fromLatin1(c.contentType)} : QStringList());
        EXPECT_FALSE(authorized);
        const Json committed
            = runTask(me.account->api().call(QStringLiteral("commit"), Json {{"id", VaultCrypto::idText(id).toStdString()}}));
        EXPECT_GE(committed["item"]["size"].get<qint64>(), 5000);
    }
}
