// Drive sign-ins: the providers' read-only rule and configuration, the stored form, the stores,
// and whole sign-ins and renewals against the test store's fake OAuth provider.
#include "core/drives/SecretDriveStore.h"
#include "core/drives/VaultDrives.h"
#include "platform/secrets/SecretStore.h"
#include "support/English.h"
#include "support/RunTask.h"
#include "support/TestStore.h"

#include <QDateTime>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>
#include <gtest/gtest.h>

using test::runTask;

namespace {

// Serves both as the granted scope in the isReadOnly table and as the exact scope begin() must ask
// for, so what is requested and what is accepted stay the same string.
const QString driveScope = QStringLiteral("https://www.googleapis.com/auth/drive.readonly");

// Passes no account, so sign-ins made here are told apart by provider and label: a later save with
// the same label replaces the earlier one, whatever its time or refresh token.
DriveSignIn made(DriveProvider provider, const QString& label, double since, const QString& refresh = "r")
{
    return DriveSignIn::make(provider, label, std::nullopt, refresh, since);
}

} // namespace

TEST(DriveProviders, ReadOnlyScopes)
{
    using enum DriveProvider;
    const QString graph = QStringLiteral("https://graph.microsoft.com/");
    struct Case {
        // A null scope means that the answer named no scope at all, which passes. An empty string
        // is a scope that was named and grants nothing, so it fails.
        DriveProvider provider;
        std::optional<QString> scope;
        bool readOnly;
    };
    // Pieces are split at spaces and commas, and empty pieces are dropped:
    // "files.content.read,,files.metadata.read" gives two pieces and passes, while " , ,, " gives
    // none and fails. One piece outside the allowed set fails the whole grant, and case counts.
    // For Google the identity scopes alone are not enough: "openid email" fails because the drive
    // scope is missing.
    const Case cases[] = {
        {google, std::nullopt, true},
        {microsoft, std::nullopt, true},
        {dropbox, std::nullopt, true},
        {dropbox, QString(), false},
        {microsoft, QStringLiteral(" , ,, "), false},
        {microsoft, QStringLiteral("Files.Read.All User.Read offline_access"), true},
        {microsoft, QStringLiteral("Files.Read.All User.Read offline_access openid profile email"), true},
        {microsoft, graph + "Files.Read.All " + graph + "User.Read offline_access", true},
        {microsoft, QStringLiteral("Files.Read.All Files.ReadWrite.All"), false},
        // A piece that is the Graph prefix alone is no allowed scope.
        {microsoft, "Files.Read.All " + graph, false},
        {dropbox, QStringLiteral("files.content.read"), true},
        {dropbox, QStringLiteral("FILES.CONTENT.READ"), false},
        {dropbox, QStringLiteral("files.content.read files.content.write"), false},
        {dropbox, QStringLiteral("files.content.read,,files.metadata.read"), true},
        {google, QStringLiteral("openid email"), false},
        {google, driveScope + " openid https://www.googleapis.com/auth/userinfo.email", true},
        {google, driveScope + ",profile", true},
        {google, driveScope + " https://www.googleapis.com/auth/drive", false},
        {google, QStringLiteral("https://www.googleapis.com/auth/DRIVE.READONLY"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DriveProviders::isReadOnly(c.provider, c.scope), c.readOnly)
            << rawValue(c.provider).toStdString() << " " << c.scope.value_or("(none)").toStdString();
}

TEST(DriveProviders, RawValuesAndConfiguration)
{
    // Only the exact raw value is accepted, neither another case nor a display name. The raw value
    // is also the first part of a stored key, as in "dropbox.dbid:1", so a looser match would let
    // one provider have several spellings.
    EXPECT_EQ(fromRaw<DriveProvider>(u"dropbox"), DriveProvider::dropbox);
    for (const char16_t* other : {u"Google", u"Google Drive", u"OneDrive", u"DROPBOX", u""})
        EXPECT_EQ(fromRaw<DriveProvider>(other), std::nullopt);

    const DriveConfig::ClientIds ids {"g-id", "m-id", "d-id"};
    // With an empty or placeholder secret Google loses its client id as well, which makes it count
    // as not set up instead of failing later at the token exchange. Microsoft's id does not depend
    // on this secret and stays.
    for (const QString& secret : {QString(), QStringLiteral("paste-the-secret-here")}) {
        const DriveConfig config = DriveConfig::quenor(secret, ids);
        EXPECT_EQ(config.app(DriveProvider::google)->clientID, QString());
        EXPECT_EQ(config.app(DriveProvider::google)->clientSecret, std::nullopt);
        EXPECT_EQ(config.app(DriveProvider::microsoft)->clientID, QStringLiteral("m-id"));
    }
    // The leading space and the + and / must come through untouched: the secret is neither trimmed
    // nor encoded here, since form() does the percent-encoding when a request is built.
    const DriveConfig config = DriveConfig::quenor(QStringLiteral(" s3cret+/"), ids);
    EXPECT_EQ(config.app(DriveProvider::google)->clientID, QStringLiteral("g-id"));
    EXPECT_EQ(config.app(DriveProvider::google)->clientSecret, QStringLiteral(" s3cret+/"));
    EXPECT_EQ(config.app(DriveProvider::dropbox)->clientSecret, std::nullopt);
    EXPECT_EQ(config.redirect(), QStringLiteral("http://localhost:53682/callback"));
    // NetworkDriveWeb refuses plain http except to this computer, so a token address with another
    // scheme would make that provider look unreachable.
    for (const auto& [provider, app] : config.apps)
        EXPECT_EQ(app.token.scheme(), QStringLiteral("https"));
    // The redirect is worked out from the port at each call and not stored, so changing the port
    // on a copy is enough to move it.
    DriveConfig other = config;
    other.port = 8123;
    EXPECT_EQ(other.redirect(), QStringLiteral("http://localhost:8123/callback"));

    // A build without ids signs in to nothing.
    VaultDrives none(DriveConfig::quenor("secret", {}), std::make_shared<MemoryDriveStore>());
    // A secret without an id does not help Google either. begin() makes the check itself, so a
    // caller that skips canSignIn() gets a DriveError and no URL with an empty client id.
    for (DriveProvider provider : allCases<DriveProvider>()) {
        EXPECT_FALSE(none.canSignIn(provider));
        EXPECT_THROW(none.begin(provider), DriveError);
    }
}

using DriveErrors = test::English;

TEST_F(DriveErrors, SayWhatHappened)
{
    EXPECT_EQ(DriveError(DriveError::Case::refused, DriveProvider::dropbox, "invalid_grant").description(),
        QStringLiteral("Dropbox said no: invalid_grant. Sign in again from Quenor Rariv's Settings."));
    EXPECT_EQ(DriveError(DriveError::Case::unreachable, DriveProvider::microsoft).description(),
        QStringLiteral("Couldn't reach OneDrive. Check the internet connection."));
    // Carries the reason in both languages, because text made by the app can be translated while a
    // provider's own words, such as invalid_grant, cannot.
    const DriveError ours = DriveError::refusedWith(DriveProvider::google, "no token came back", "لم يُرجِع أي رمز");
    EXPECT_EQ(ours.shown(), ours.description());
    // The language is switched after the error was made: shown() chooses its words when it is
    // called, while description() stays English whatever the setting.
    VaultL::setArabicForTesting(true);
    EXPECT_TRUE(ours.shown().contains(QStringLiteral("لم يُرجِع أي رمز")));
    EXPECT_TRUE(ours.description().startsWith(QStringLiteral("Google Drive said no")));
}

TEST(DriveSignIn, StoredForm)
{
    // The refresh token holds +, / and =, which must survive the trip through JSON unchanged,
    // since a provider would refuse a token with even one altered character.
    const DriveSignIn signIn = DriveSignIn::make(DriveProvider::dropbox, "ada@example.org", "dbid:1", "r+/=", 1.5e8);
    EXPECT_EQ(signIn.key(), QStringLiteral("dropbox.dbid:1"));
    EXPECT_EQ(DriveSignIn::read(signIn.json()), signIn);

    const std::optional<DriveSignIn> noAccount
        = DriveSignIn::read(R"({"provider":"google","label":"a@b.org","refresh":"r","since":12})");
    ASSERT_TRUE(noAccount);
    EXPECT_EQ(noAccount->account, QStringLiteral("a@b.org"));
    EXPECT_EQ(noAccount->key(), QStringLiteral("google.a@b.org"));

    // Each of the objects breaks one rule: the provider's case, an unknown provider, a missing
    // label, refresh or since, a since that is text. An absent account is accepted but one of the
    // wrong type is not. Text that is no JSON object also gives null and does not throw, so one
    // bad item can't stop the others from loading.
    for (const char* unreadable : {R"({"provider":"Google","label":"a","refresh":"r","since":1})",
             R"({"provider":"box","label":"a","refresh":"r","since":1})",
             R"({"provider":"google","refresh":"r","since":1})", R"({"provider":"google","label":"a","since":1})",
             R"({"provider":"google","label":"a","refresh":"r"})",
             R"({"provider":"google","label":"a","refresh":"r","since":"1"})",
             R"({"provider":"google","label":"a","refresh":"r","since":1,"account":7})", "[]", "", "{"})
        EXPECT_EQ(DriveSignIn::read(unreadable), std::nullopt) << unreadable;
}

TEST(DriveSignInStore, OrdersByTimeAndReplacesByKey)
{
    MemoryDriveStore store;
    // The times are out of order on purpose, and b and c share 20. The last save has b's key
    // again, so it must replace the refresh token and leave three sign-ins, not four.
    runTask(store.save(made(DriveProvider::google, "b@x.org", 20)));
    runTask(store.save(made(DriveProvider::google, "a@x.org", 10)));
    runTask(store.save(made(DriveProvider::google, "c@x.org", 20)));
    runTask(store.save(made(DriveProvider::google, "b@x.org", 20, "second")));
    QStringList order;
    for (const DriveSignIn& s : store.load(DriveProvider::google))
        order << s.label + "/" + s.refresh;
    EXPECT_EQ(order, QStringList({"a@x.org/r", "b@x.org/second", "c@x.org/r"}));
    // The first sign-in is the one with the earliest time, not the one saved first: a has 10 and
    // was saved after b.
    EXPECT_EQ(store.first(DriveProvider::google)->label, QStringLiteral("a@x.org"));
    EXPECT_TRUE(store.load(DriveProvider::dropbox).isEmpty());
    EXPECT_EQ(store.first(DriveProvider::dropbox), std::nullopt);
    store.remove(QStringLiteral("google.nobody"));
    store.remove(made(DriveProvider::google, "a@x.org", 0));
    EXPECT_EQ(store.loadAll().size(), 2);
}

TEST(SecretDriveStore, ReadsOnceWritesThroughAndTakesOverBareItems)
{
    auto secrets = std::make_shared<MemorySecretStore>();
    const QString service = SecretDriveStore::service;
    const DriveSignIn bare = made(DriveProvider::google, "old@x.org", 5);
    const DriveSignIn other = made(DriveProvider::google, "other@x.org", 7);
    // Three kinds of item under one service: one named by the provider alone, one named by its
    // sign-in's key, and one whose text can't be parsed. The last must be skipped while the other
    // two load.
    runTask(secrets->store(service, "google", bare.json(), {}));
    runTask(secrets->store(service, other.key(), other.json(), {}));
    runTask(secrets->store(service, "google.damaged", "{not json", {}));

    SecretDriveStore store(secrets);
    // The secret store answers asynchronously but load() does not, so the items have to be read in
    // before the first load().
    runTask(store.ready());
    EXPECT_EQ(store.load(DriveProvider::google), QList<DriveSignIn>({bare, other}));

    // Another account of the provider leaves the bare item alone; the bare item's own sign-in moves
    // it under its key.
    runTask(store.save(made(DriveProvider::google, "new@x.org", 9)));
    EXPECT_TRUE(runTask(secrets->find(service, "google")).has_value());
    runTask(store.save(bare));
    EXPECT_FALSE(runTask(secrets->find(service, "google")).has_value());
    EXPECT_EQ(runTask(secrets->find(service, bare.key())), bare.json());

    // A sign-out and its undo reach the secret store in the order they were made.
    store.remove(other.key());
    EXPECT_EQ(store.load(DriveProvider::google).size(), 2);
    // The save has to queue behind the removal still under way. If it overtook it, the late
    // removal would delete the item that was just put back.
    runTask(store.save(other));
    store.remove(other.key());
    // Waits until the queued writes have reached the secret store; a find() before that could
    // still see the item.
    runTask(store.settled());
    EXPECT_FALSE(runTask(secrets->find(service, other.key())).has_value());

    // A refused write is reported and changes nothing that is read.
    secrets->setFailWrites(true);
    // Has the key of the bare sign-in but another refresh token, so a change that slipped into
    // memory despite the failed write would show up in first().
    DriveSignIn changed = bare;
    changed.refresh = "rotated";
    EXPECT_THROW(runTask(store.save(changed)), SecretStoreError);
    EXPECT_EQ(store.first(DriveProvider::google), bare);

    // A second store reads what the first one kept.
    secrets->setFailWrites(false);
    // Starts with nothing in memory, so what it returns must come from the secret store: the
    // removed account is absent and the damaged item is still passed over.
    SecretDriveStore again(secrets);
    runTask(again.ready());
    QStringList labels;
    for (const DriveSignIn& s : again.load(DriveProvider::google))
        labels << s.label;
    EXPECT_EQ(labels, QStringList({"old@x.org", "new@x.org"}));
}

TEST(SecretDriveStore, AStoreThatCannotBeReadGivesNoSignIns)
{
    // The base store cannot list its items.
    class Refusing : public MemorySecretStore {
    public:
        // The qualified call goes past MemorySecretStore's working list to the base class. ready()
        // must then finish without throwing and leave an empty list, so that an unreadable keyring
        // does not stop the caller.
        QCoro::Task<Items> findAll(QString service) override
        {
            co_return co_await SecretStore::findAll(service);
        }
    };
    SecretDriveStore store(std::make_shared<Refusing>());
    runTask(store.ready());
    EXPECT_TRUE(store.loadAll().isEmpty());
}

TEST(VaultDrives, WordsFormsAndChallenge)
{
    EXPECT_EQ(VaultDrives::randomWord(0), QString());
    // These are the 66 characters PKCE allows in a verifier. They also need no percent-encoding in
    // a URL.
    const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~");
    QHash<QChar, int> seen;
    for (int i = 0; i < 200; ++i) {
        const QString word = VaultDrives::randomWord(48);
        ASSERT_EQ(word.size(), 48);
        for (QChar c : word) {
            ASSERT_TRUE(alphabet.contains(c));
            ++seen[c];
        }
    }
    // 9,600 draws: every character turns up, the last eight (never favoured by a biased draw,
    // which gives each of the first 58 a third more) about as often as the first.
    EXPECT_EQ(seen.size(), 66);
    int first = 0;
    int last = 0;
    for (int i = 0; i < 8; ++i) {
        first += seen.value(alphabet.at(i));
        last += seen.value(alphabet.at(58 + i));
    }
    // A fair draw gives each group of eight about 1,164 hits (9,600 * 8 / 66). A random byte taken
    // modulo 66 would give the first group about 1,200 and the last about 900, a ratio of 0.75.
    // The limit of 0.8 catches that and leaves room for chance.
    EXPECT_GT(last * 10, first * 8) << first << " " << last;

    // The published PKCE example.
    EXPECT_EQ(VaultDrives::challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk").toStdString(),
        "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");

    // The fields come out sorted by name, whatever order they were given in. A plus must become
    // %2B, since a form reader would take a bare one for a space, and a space becomes %20.
    EXPECT_EQ(VaultDrives::form({{"grant_type", "x"}, {"code", "a+b c"}, {"client_id", "id"}}),
        QByteArray("client_id=id&code=a%2Bb%20c&grant_type=x"));
    EXPECT_EQ(VaultDrives::form({}), QByteArray());

    // A number is taken as it is, fractions included. Anything else, even the text "60", counts as
    // no lifetime and gives the default of 3600.
    EXPECT_EQ(VaultDrives::seconds(QJsonValue(7200)), 7200);
    EXPECT_EQ(VaultDrives::seconds(QJsonValue(59.5)), 59.5);
    EXPECT_EQ(VaultDrives::seconds(QJsonValue("60")), 3600);
    EXPECT_EQ(VaultDrives::seconds(QJsonValue(QJsonValue::Undefined)), 3600);
}

TEST(VaultDrives, TalksHttpsOnlyButToThisComputer)
{
    EXPECT_TRUE(NetworkDriveWeb::allows(QUrl("https://oauth2.googleapis.com/token")));
    EXPECT_TRUE(NetworkDriveWeb::allows(QUrl("http://127.0.0.1:8080/test/oauth/google/token")));
    EXPECT_TRUE(NetworkDriveWeb::allows(QUrl("http://[::1]:8080/token")));
    EXPECT_TRUE(NetworkDriveWeb::allows(QUrl("http://localhost/token")));
    // An address on the local network is not this computer, ftp is refused even to localhost, and
    // https without a host is refused too.
    for (const char* refused : {"http://oauth2.googleapis.com/token", "http://10.0.0.1/token", "ftp://localhost/x",
             "https://", "file:///etc/passwd"})
        EXPECT_FALSE(NetworkDriveWeb::allows(QUrl(refused))) << refused;
    // A refused address is a transport failure: the provider is unreachable.
    DriveConfig config;
    // Only the token address breaks the rule, as plain http to another host, so the failure below
    // can't come from the other two.
    config.apps[DriveProvider::dropbox] = {"id", std::nullopt, QUrl("https://x/authorize"),
        QUrl("http://api.example.org/token"), QUrl("https://x/identify")};
    VaultDrives drives(config, std::make_shared<MemoryDriveStore>());
    try {
        runTask(drives.token(made(DriveProvider::dropbox, "d@x.org", 1), 5));
        ADD_FAILURE();
    } catch (const DriveError& e) {
        EXPECT_EQ(e.kind(), DriveError::Case::unreachable);
    }
}

namespace {

// A configuration whose three providers are the test store's fake one.
DriveConfig fakeConfig(const test::TestStore& server, quint16 port = 53682)
{
    DriveConfig config;
    for (DriveProvider provider : allCases<DriveProvider>()) {
        // Each provider has its own path on the server, so scripted answers and recorded requests
        // of one do not mix with those of another.
        const QString base = server.url().toString() + "/test/oauth/" + rawValue(provider) + "/";
        DriveApp app {"client-" + rawValue(provider), std::nullopt, QUrl(base + "authorize"), QUrl(base + "token"),
            QUrl(base + "identify")};
        if (provider == DriveProvider::google)
            app.clientSecret = "google+secret";
        config.apps[provider] = app;
    }
    config.port = port;
    return config;
}

// The browser's first step: the provider's redirect, without following it.
QUrl redirected(const QUrl& authorize)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(authorize);
    // Qt 6 follows redirects by default. It would go on to the callback address, where this test
    // has no listener, and the Location header with the code and state would be lost.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the wait if the server never answers; Location is then empty and so is the returned
    // URL. With the loop as its context, the timer can't fire once the loop is gone.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const QUrl location(QString::fromUtf8(reply->rawHeader("Location")));
    reply->deleteLater();
    return location;
}

// Gives each test its own fake provider, an empty store and a VaultDrives joined to both. Tests
// script the provider's answers, run a sign-in or renewal, then look at what was sent and what was
// stored.
class DriveFlow : public ::testing::Test {
protected:
    // "token" takes a list whose answers are used in order, one for each request, while "identify"
    // takes a single answer. The function returns void because ASSERT_EQ needs that, and a failure
    // leaves only this function, not the calling test.
    void script(DriveProvider provider, const QJsonObject& script)
    {
        const auto answer = server.post("/test/oauth/" + rawValue(provider) + "/script",
            QJsonDocument(script).toJson(QJsonDocument::Compact));
        ASSERT_EQ(answer.status, 200);
    }
    // Returns the requests recorded so far as "token" and "identify" lists, oldest first, so
    // last() is the newest request and the size is the number made.
    QJsonObject seen(DriveProvider provider) { return server.get("/test/oauth/" + rawValue(provider) + "/seen").json(); }
    static QJsonObject answer(int status, const QJsonObject& body) { return {{"status", status}, {"body", body}}; }

    // begin, the browser's round trip, finish.
    DriveSignIn signIn(DriveProvider provider, double now)
    {
        const VaultDrives::Pending pending = drives.begin(provider);
        const QUrlQuery back(redirected(pending.url));
        // Checked with EXPECT because the ASSERT macros can't be used in a function that returns a
        // value.
        EXPECT_EQ(back.queryItemValue("state"), pending.state);
        return runTask(drives.finish(pending, back.queryItemValue("code"), now));
    }
    // Stops before the exchange, for tests that script the answers first or expect finish() itself
    // to fail.
    VaultDrives::Pending pendingWithCode(DriveProvider provider, QString* code)
    {
        const VaultDrives::Pending pending = drives.begin(provider);
        *code = QUrlQuery(redirected(pending.url)).queryItemValue("code");
        return pending;
    }

    // The order of these three members matters: drives is built from server's address and from
    // store, so both have to be declared before it. The test and drives share one store, which
    // lets a test check it or make its writes fail.
    test::TestStore server;
    std::shared_ptr<MemoryDriveStore> store = std::make_shared<MemoryDriveStore>();
    VaultDrives drives {fakeConfig(server), store};
};

} // namespace

TEST_F(DriveFlow, BeginAsksForTheReadScopesWithAChallenge)
{
    const VaultDrives::Pending pending = drives.begin(DriveProvider::google);
    EXPECT_EQ(pending.state.size(), 16);
    EXPECT_EQ(pending.verifier.size(), 48);
    QStringList names;
    for (const auto& [name, value] : QUrlQuery(pending.url).queryItems(QUrl::FullyDecoded))
        names << name;
    // Fixes the names and their order. The challenge is in the URL but the verifier is not: it
    // stays in Pending until the exchange.
    EXPECT_EQ(names,
        QStringList({"client_id", "redirect_uri", "response_type", "state", "code_challenge", "code_challenge_method",
            "scope", "access_type", "prompt"}));
    const QUrlQuery query(pending.url);
    EXPECT_EQ(query.queryItemValue("redirect_uri", QUrl::FullyDecoded), "http://localhost:53682/callback");
    EXPECT_EQ(query.queryItemValue("code_challenge"), VaultDrives::challenge(pending.verifier));
    EXPECT_EQ(query.queryItemValue("scope", QUrl::FullyDecoded), driveScope);
    const VaultDrives::Pending dropbox = drives.begin(DriveProvider::dropbox);
    // Several scopes are joined by a space, which has to appear as %20 in the encoded URL.
    EXPECT_TRUE(dropbox.url.toString(QUrl::FullyEncoded).contains("scope=account_info.read%20files.metadata.read"));
    // A new state is drawn at each begin(), so the browser's answer to one sign-in can't be taken
    // for the answer to another.
    EXPECT_NE(dropbox.state, pending.state);
}

TEST_F(DriveFlow, SignsInKeepsTheGrantAndRenewsNearTheEnd)
{
    // The time is passed in, so the test moves through a token's life without waiting.
    const double now = 800000000;
    const DriveSignIn made = signIn(DriveProvider::google, now);
    EXPECT_EQ(made.label, QStringLiteral("ada@example.org"));
    // The key uses the account id that identify returned, not the label, so a changed address
    // would still belong to the same sign-in.
    EXPECT_EQ(made.key(), QStringLiteral("google.perm-ada"));
    EXPECT_EQ(made.since, now);
    EXPECT_EQ(store->loadAll(), QList<DriveSignIn>({made}));

    // The exchange carried the verifier of the challenge and the client secret; identify the new token.
    const QJsonObject exchange = seen(DriveProvider::google)["token"].toArray().last().toObject();
    EXPECT_EQ(exchange["grant_type"].toString(), "authorization_code");
    EXPECT_EQ(exchange["client_secret"].toString(), "google+secret");
    EXPECT_EQ(exchange["redirect_uri"].toString(), "http://localhost:53682/callback");
    const QJsonObject identified = seen(DriveProvider::google)["identify"].toArray().last().toObject();
    EXPECT_EQ(identified["method"].toString(), "GET");
    // Drops the seven characters of "Bearer " and leaves the access token itself.
    const QString firstAccess = identified["authorization"].toString().mid(7);

    // The first token is cached from the exchange: handed out until 120 s before its end.
    const DriveToken first = runTask(drives.token(DriveProvider::google, QStringLiteral(" ADA@example.org\t"), now + 3479));
    // At now + 3479 the token has 121 seconds left, just outside the margin, so it comes from the
    // cache and the request count stays at one. The label matches although it differs in case and
    // has white space around it.
    EXPECT_EQ(first, (DriveToken {firstAccess, now + 3600}));
    EXPECT_EQ(seen(DriveProvider::google)["token"].toArray().size(), 1);
    // One second later exactly 120 seconds are left, and that already counts as too near the end.
    const DriveToken renewed = runTask(drives.token(DriveProvider::google, std::nullopt, now + 3480));
    EXPECT_NE(renewed.access, firstAccess);
    EXPECT_EQ(renewed.expires, now + 3480 + 3600);
    const QJsonObject renewal = seen(DriveProvider::google)["token"].toArray().last().toObject();
    EXPECT_EQ(renewal["grant_type"].toString(), "refresh_token");
    EXPECT_EQ(renewal["refresh_token"].toString(), made.refresh);

    // A label that matches no sign-in is an error even though Google has one; falling back to
    // another account would open the wrong drive.
    EXPECT_THROW(runTask(drives.token(DriveProvider::google, QStringLiteral("someone@else.org"), now)), DriveError);
    EXPECT_THROW(runTask(drives.token(DriveProvider::dropbox, std::nullopt, now)), DriveError);

    // Signing out forgets the cached token as well; putting it back renews at the next request.
    EXPECT_EQ(drives.signOut(made), made);
    EXPECT_EQ(drives.signOut(made), std::nullopt);
    EXPECT_TRUE(store->loadAll().isEmpty());
    drives.putBack(made);
    EXPECT_EQ(drives.allSignIns(), QList<DriveSignIn>({made}));
    // The renewed token would have lasted until now + 7080, so a third request proves that signing
    // out dropped it from the cache.
    runTask(drives.token(made, now + 3481));
    EXPECT_EQ(seen(DriveProvider::google)["token"].toArray().size(), 3);
}

TEST_F(DriveFlow, LifetimesAndRotatedRefreshTokens)
{
    const double now = 800000000;
    DriveSignIn held = made(DriveProvider::dropbox, "d@x.org", 1, "refresh-old");
    runTask(store->save(held));
    script(DriveProvider::dropbox,
        {{"token",
            QJsonArray {answer(200, {{"access_token", "a1"}, {"expires_in", 7200}, {"refresh_token", "refresh-old"}}),
                answer(200, {{"access_token", "a2"}, {"expires_in", 60}, {"refresh_token", "refresh-new"}}),
                answer(200, {{"access_token", "a3"}, {"expires_in", "60"}})}}});
    // The provider says 7200 seconds, but a token is kept for an hour at most, so it ends at now +
    // 3600.
    EXPECT_EQ(runTask(drives.token(held, now)), (DriveToken {"a1", now + 3600}));
    EXPECT_EQ(store->first(DriveProvider::dropbox)->refresh, QStringLiteral("refresh-old"));
    // 100 seconds are left here, less than the margin of 120, so this renews. The answer's new
    // refresh token must be stored, since a provider that rotates them may stop taking the old
    // one.
    const DriveToken shortOne = runTask(drives.token(held, now + 3500));
    EXPECT_EQ(shortOne, (DriveToken {"a2", now + 3560}));
    held.refresh = "refresh-new";
    EXPECT_EQ(store->loadAll(), QList<DriveSignIn>({held}));
    // A 60-second token is inside the margin: the next request renews again.
    EXPECT_EQ(runTask(drives.token(held, now + 3500)), (DriveToken {"a3", now + 3500 + 3600}));
    // The third answer brought no refresh token, so the stored one stays. Its lifetime was text
    // and therefore counted as 3600.
    EXPECT_EQ(store->first(DriveProvider::dropbox)->refresh, QStringLiteral("refresh-new"));
}

TEST_F(DriveFlow, MicrosoftNarrowsAWideGrantOnce)
{
    QString code;
    const VaultDrives::Pending pending = pendingWithCode(DriveProvider::microsoft, &code);
    script(DriveProvider::microsoft,
        {{"token",
            QJsonArray {answer(200,
                            {{"access_token", "wide"}, {"refresh_token", "r-wide"},
                                {"scope", "Files.ReadWrite.All Files.Read.All User.Read offline_access"}}),
                answer(200,
                    {{"access_token", "narrow"}, {"refresh_token", "r-narrow"}, {"expires_in", 1000},
                        {"scope", "Files.Read.All User.Read offline_access"}})}}});
    // One call makes two token requests: the first answer also grants writing, so a second request
    // asks for the read scopes alone, and only what that one returns is kept.
    const DriveSignIn made = runTask(drives.finish(pending, code, 1000));
    EXPECT_EQ(made.refresh, QStringLiteral("r-narrow"));
    EXPECT_EQ(made.account, QStringLiteral("ms-ada"));
    const QJsonArray asked = seen(DriveProvider::microsoft)["token"].toArray();
    EXPECT_EQ(asked.last().toObject()["scope"].toString(), "Files.Read.All User.Read offline_access");
    // With 1000 seconds left the narrow token comes from the cache. Were the wide one cached, it
    // would be handed out here.
    EXPECT_EQ(runTask(drives.token(made, 1000)), (DriveToken {"narrow", 2000}));
    const QJsonObject identified = seen(DriveProvider::microsoft)["identify"].toArray().last().toObject();
    EXPECT_EQ(identified["authorization"].toString(), "Bearer narrow");
}

TEST_F(DriveFlow, EveryFailureKeepsNothing)
{
    // Carries both tokens, so its scope is the only thing wrong with it.
    const QJsonObject wideScope {{"access_token", "a"}, {"refresh_token", "r"}, {"scope", "files.content.write"}};
    struct Case {
        DriveProvider provider;
        QJsonArray answers;
        DriveError expected;
    };
    const auto refused = [](DriveProvider p, const QString& reason) {
        return DriveError(DriveError::Case::refused, p, reason);
    };
    // A too wide grant ends the sign-in at once for Google and Dropbox. Microsoft gets one
    // narrowing request, and if that is refused or is still too wide the result is notReadOnly,
    // not the provider's error. For a refusal the reason is error_description if given, then
    // error, then the status number.
    const Case cases[] = {
        {DriveProvider::dropbox, {answer(200, wideScope)}, DriveError(DriveError::Case::notReadOnly, DriveProvider::dropbox)},
        {DriveProvider::google, {answer(200, {{"access_token", "a"}, {"refresh_token", "r"}, {"scope", "openid"}})},
            DriveError(DriveError::Case::notReadOnly, DriveProvider::google)},
        {DriveProvider::microsoft, {answer(200, wideScope), answer(400, {{"error", "invalid_grant"}})},
            DriveError(DriveError::Case::notReadOnly, DriveProvider::microsoft)},
        {DriveProvider::microsoft, {answer(200, wideScope), answer(200, wideScope)},
            DriveError(DriveError::Case::notReadOnly, DriveProvider::microsoft)},
        {DriveProvider::dropbox, {QJsonObject {{"status", 200}, {"raw", "<html>"}}},
            refused(DriveProvider::dropbox, "it didn't let Rariv stay signed in")},
        {DriveProvider::dropbox, {answer(200, {{"access_token", "a"}, {"refresh_token", ""}})},
            refused(DriveProvider::dropbox, "it didn't let Rariv stay signed in")},
        // An empty access token is none: it would be cached and handed out.
        {DriveProvider::dropbox, {answer(200, {{"access_token", ""}, {"refresh_token", "r"}})},
            refused(DriveProvider::dropbox, "it didn't let Rariv stay signed in")},
        {DriveProvider::dropbox, {answer(400, {{"error", "invalid_grant"}})}, refused(DriveProvider::dropbox, "invalid_grant")},
        {DriveProvider::dropbox, {answer(400, {{"error", "e"}, {"error_description", "Code expired"}})},
            refused(DriveProvider::dropbox, "Code expired")},
        // (The test store fills an empty error body in; any body that is no JSON object reads the same.)
        {DriveProvider::dropbox, {QJsonObject {{"status", 503}, {"raw", "Service Unavailable"}}},
            refused(DriveProvider::dropbox, "status 503")},
    };
    for (const Case& c : cases) {
        QString code;
        // Each case needs its own browser trip, because a code belongs to one exchange and its
        // verifier to one begin().
        const VaultDrives::Pending pending = pendingWithCode(c.provider, &code);
        script(c.provider, {{"token", c.answers}});
        try {
            runTask(drives.finish(pending, code, 1000));
            ADD_FAILURE() << "finished: " << c.expected.description().toStdString();
        } catch (const DriveError& e) {
            EXPECT_EQ(e, c.expected) << e.description().toStdString();
        }
        EXPECT_TRUE(store->loadAll().isEmpty());
    }

    // Renewals: no token, a wider scope, an unreachable provider; the sign-in stays as it was.
    const DriveSignIn held = made(DriveProvider::dropbox, "d@x.org", 1, "refresh-old");
    runTask(store->save(held));
    script(DriveProvider::dropbox,
        {{"token", QJsonArray {QJsonObject {{"status", 200}, {"raw", "nope"}}, answer(200, wideScope)}}});
    try {
        // The sign-in was stored directly and no token is cached for it, so both renewals below
        // have to ask the provider and use up the two scripted answers in turn.
        runTask(drives.token(held, 5));
        ADD_FAILURE();
    } catch (const DriveError& e) {
        EXPECT_EQ(e, refused(DriveProvider::dropbox, "no token came back"));
    }
    try {
        runTask(drives.token(held, 5));
        ADD_FAILURE();
    } catch (const DriveError& e) {
        EXPECT_EQ(e.kind(), DriveError::Case::notReadOnly);
    }
    DriveConfig gone = fakeConfig(server);
    // Plain http to this computer is allowed, so this gets past the address rule and fails as a
    // real connection, with nothing expected to listen on port 1.
    gone.apps[DriveProvider::dropbox].token = QUrl("http://127.0.0.1:1/token");
    VaultDrives offline(gone, store);
    try {
        runTask(offline.token(held, 5));
        ADD_FAILURE();
    } catch (const DriveError& e) {
        EXPECT_EQ(e.kind(), DriveError::Case::unreachable);
    }
    // The refused wide answer also brought a refresh token, "r". It must not replace refresh-old,
    // or the sign-in would go on with a grant that was turned down.
    EXPECT_EQ(store->loadAll(), QList<DriveSignIn>({held}));
}

TEST_F(DriveFlow, AnUnknownAccountAndARefusingStore)
{
    QString code;
    VaultDrives::Pending pending = pendingWithCode(DriveProvider::dropbox, &code);
    script(DriveProvider::dropbox, {{"identify", answer(401, {})}});
    // The made-up account id uses the real clock and not the 1000 given to finish(), so the lower
    // bound is read before the call.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const DriveSignIn unknown = runTask(drives.finish(pending, code, 1000));
    EXPECT_EQ(unknown.label, QStringLiteral("Dropbox account"));
    EXPECT_TRUE(unknown.account.startsWith("unknown-"));
    // "unknown-" has eight characters and the rest is a time in seconds. It keeps accounts that
    // could not be identified at different times under different keys.
    EXPECT_GE(unknown.account.mid(8).toLongLong(), before);
    const QJsonObject identified = seen(DriveProvider::dropbox)["identify"].toArray().last().toObject();
    // Dropbox is asked by POST with the JSON value null as the body, unlike Google, which is asked
    // by GET.
    EXPECT_EQ(identified["method"].toString(), "POST");
    EXPECT_EQ(identified["body"].toString(), "null");

    // A store that refuses the write fails the sign-in, and nothing is cached.
    script(DriveProvider::dropbox, {{"identify", answer(200, {{"email", "b@x.org"}, {"account_id", "dbid:b"}})}});
    pending = pendingWithCode(DriveProvider::dropbox, &code);
    store->setFailWrites(true);
    EXPECT_THROW(runTask(drives.finish(pending, code, 1000)), SecretStoreError);
    store->setFailWrites(false);
    // The account from the failed sign-in must not appear, even in memory, while the one stored
    // earlier is untouched.
    EXPECT_EQ(drives.signIns(DriveProvider::dropbox), QList<DriveSignIn>({unknown}));
    EXPECT_EQ(drives.signIn(DriveProvider::dropbox, QStringLiteral("b@x.org")), std::nullopt);

    // A build without the provider's id: not set up, whatever is stored or cached.
    DriveConfig without = fakeConfig(server);
    without.apps[DriveProvider::dropbox].clientID.clear();
    // Shares the store that still holds a Dropbox sign-in, so notSetUp shows that the missing id
    // is noticed in spite of it.
    VaultDrives notSetUp(without, store);
    try {
        runTask(notSetUp.token(DriveProvider::dropbox, std::nullopt, 1000));
        ADD_FAILURE();
    } catch (const DriveError& e) {
        EXPECT_EQ(e.kind(), DriveError::Case::notSetUp);
    }
}
