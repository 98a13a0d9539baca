/*
 * Checks signing in to a Quenor account in two layers: QuenorAccountService, which builds and
 * reads links and talks to the site, and AccountSignIn, which keeps the sign-in and tells others
 * of changes. Both are run against a TestStore that plays the site and takes orders at
 * /test/account, such as an outage. SignInFixture records opened links, toasts and notices, so a
 * browser round trip is played without a browser. The language and the server address are
 * overridden globally, so tests that set them release them at their end.
 */
#include "app/account/AccountSignIn.h"
#include "app/launch/AppConfig.h"
#include "core/VaultError.h"
#include "text/VaultL.h"
#include "platform/WaitFor.h"
#include "support/RunTask.h"
#include "support/TestStore.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

using Json = QuenorAccountService::Json;

// Registers the e-mail with the store and returns the token it made. An answer without a token
// gives an empty string and no error, which is why AgainstTheTestStore asserts that it is not
// empty.
QString tokenFor(const test::TestStore& store, const QString& email)
{
    const auto answer
        = store.post(QStringLiteral("/test/account"), QStringLiteral(R"({"email":"%1"})").arg(email).toUtf8());
    return answer.json().value(QStringLiteral("token")).toString();
}

// Turns an expected VaultError into a value whose kind, status and message can be compared. If the
// task succeeds, the test is marked as failed but goes on, and damaged() is returned only because
// something must be.
VaultError failureOf(QCoro::Task<QuenorAccountService::Details> task)
{
    try {
        test::runTask(std::move(task));
    } catch (const VaultError& error) {
        return error;
    }
    ADD_FAILURE() << "no failure";
    return VaultError::damaged();
}

// Points the account site at the store for the test's length.
struct AccountServer {
    explicit AccountServer(const test::TestStore& store)
    {
        AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--account-server"), store.url().toString()});
    }
    ~AccountServer() { AppConfig::setArgumentsForTesting(std::nullopt); }
};

} // namespace

TEST(QuenorAccountService, SignInPageAndReturnLinks)
{
    const QUrl page = QuenorAccountService::signInPage(QUrl(QStringLiteral("https://quenor.example/")), "s-1_x");
    EXPECT_EQ(page.path(), QStringLiteral("/account"));
    const QUrlQuery query(page);
    // The lists are compared in order, so the order of the parameters counts as well as their
    // values.
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded),
        (QList<std::pair<QString, QString>> {{QStringLiteral("app"), QStringLiteral("vault")},
            {QStringLiteral("return"), QStringLiteral("quenor-vault://signed-in")},
            {QStringLiteral("state"), QStringLiteral("s-1_x")}}));

    using Result = std::optional<std::pair<QString, QString>>;
    // The two lengths sit on either side of the limit: 4095 characters pass and 4096 are refused.
    const QString longToken(4096, QLatin1Char('t'));
    const QString longestToken(4095, QLatin1Char('t'));
    // Of two tokens the first is taken. A wrong scheme, a wrong host, an empty or absent token and
    // an e-mail without @ each give no result at all, not a partial one.
    const std::vector<std::pair<QString, Result>> cases = {
        {QStringLiteral("quenor-vault://signed-in?token=abc&email=a@b.c"),
            Result {{QStringLiteral("abc"), QStringLiteral("a@b.c")}}},
        {QStringLiteral("quenor-vault://signed-in?token=one&token=two&email=a@b.c"),
            Result {{QStringLiteral("one"), QStringLiteral("a@b.c")}}},
        {QStringLiteral("quenor-vault://signed-in?token=") + longestToken + QStringLiteral("&email=a@b.c"),
            Result {{longestToken, QStringLiteral("a@b.c")}}},
        {QStringLiteral("https://signed-in?token=abc&email=a@b.c"), std::nullopt},
        {QStringLiteral("quenor-vault://other?token=abc&email=a@b.c"), std::nullopt},
        {QStringLiteral("quenor-vault://signed-in?token=&email=a@b.c"), std::nullopt},
        {QStringLiteral("quenor-vault://signed-in?token=") + longToken + QStringLiteral("&email=a@b.c"), std::nullopt},
        {QStringLiteral("quenor-vault://signed-in?token=abc&email=ab.c"), std::nullopt},
        {QStringLiteral("quenor-vault://signed-in?email=a@b.c"), std::nullopt},
    };
    for (const auto& [link, expected] : cases)
        EXPECT_EQ(QuenorAccountService::signedIn(QUrl(link)), expected) << link.left(80).toStdString();

    // An answer with no fields falls back on the e-mail the caller gave and leaves the name unset.
    EXPECT_EQ(QuenorAccountService::details(Json::object(), QStringLiteral("a@b.c")),
        (QuenorAccountService::Details {QStringLiteral("a@b.c"), std::nullopt}));
}

TEST(QuenorAccountService, AgainstTheTestStore)
{
    // The texts compared below are the English ones, so the language is fixed first and released
    // at the end.
    VaultL::setArabicForTesting(false);
    test::TestStore store;
    const QString token = tokenFor(store, QStringLiteral("ana@example.org"));
    ASSERT_FALSE(token.isEmpty());
    const auto details = test::runTask(QuenorAccountService::me(store.url(), token, QStringLiteral("ana@example.org")));
    EXPECT_EQ(details.email, QStringLiteral("ana@example.org"));
    EXPECT_EQ(details.name, QStringLiteral("ana"));

    // The site's own text for a refused token; a 500 with a page of HTML gets the general text.
    const VaultError unknown = failureOf(QuenorAccountService::me(store.url(), QStringLiteral("nope"), "a@b.c"));
    EXPECT_EQ(unknown.kind(), VaultError::Case::server);
    EXPECT_EQ(unknown.status(), 401);
    EXPECT_EQ(unknown.message(), QStringLiteral("Your Quenor sign-in has ended. Sign in again."));
    store.post(QStringLiteral("/test/account"), R"({"outage":true})");
    const VaultError outage = failureOf(QuenorAccountService::me(store.url(), token, "a@b.c"));
    EXPECT_EQ(outage.status(), 500);
    EXPECT_EQ(outage.message(), QStringLiteral("Something went wrong. Try again."));
    // Ended here so that the 401 below comes from the logged-out token and not from the outage.
    store.post(QStringLiteral("/test/account"), R"({"outage":false})");

    test::runTask(QuenorAccountService::logout(store.url(), token));
    // The same token worked above, so this 401 shows that the logout reached the site.
    EXPECT_EQ(failureOf(QuenorAccountService::me(store.url(), token, "a@b.c")).status(), 401);

    // A token the caller chose (the demonstration's) works like one the store made, with the
    // registered name; a token that is not a text is refused.
    store.post(QStringLiteral("/test/account"), R"({"email":"maya@example.com","token":"fake-stamp","name":"Maya H"})");
    const auto chosen = test::runTask(
        QuenorAccountService::me(store.url(), QStringLiteral("fake-stamp"), QStringLiteral("maya@example.com")));
    EXPECT_EQ(chosen.email, QStringLiteral("maya@example.com"));
    EXPECT_EQ(chosen.name, QStringLiteral("Maya H"));
    EXPECT_EQ(store.post(QStringLiteral("/test/account"), R"({"email":"maya@example.com","token":7})").status, 400);

    // Nothing listening: a transport failure.
    QUrl closed = store.url();
    closed.setPort(1);
    // An address with no server gives `unreachable`, as against `server` for a site that answered
    // with an error.
    EXPECT_EQ(failureOf(QuenorAccountService::me(closed, token, "a@b.c")).kind(), VaultError::Case::unreachable);
    VaultL::setArabicForTesting(std::nullopt);
}

namespace {

// Members are built in the order written: the store first, since the server override takes its
// address, and both before `signIn`, which talks to that address. The secrets are shared so that
// `item` can look at what was stored.
struct SignInFixture {
    test::TestStore store;
    AccountServer server {store};
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    AccountSignIn signIn {secrets, false};
    QList<QUrl> opened;
    QStringList toasts;
    int changes = 0;
    QStringList told; // what the side-column app heard
    bool optedOut = false;

    SignInFixture()
    {
        signIn.setOpenLink([this](const QUrl& url) { opened << url; });
        signIn.setToast([this](const QString& text, const QString&) { toasts << text; });
        QObject::connect(&signIn, &AccountSignIn::changed, [this] { ++changes; });
        AccountSignIn::Sibling sibling;
        sibling.signedIn = [this](const QString& email) { told << email; };
        sibling.signedOut = [this] { told << QStringLiteral("-"); };
        sibling.signedOutOfThisApp = [this] { optedOut = true; };
        signIn.setSibling(sibling);
        // Loading comes last, once the hooks are in place, so that whatever it reports is recorded
        // too.
        test::runTask(signIn.load());
    }

    // What the site sends back after the person signed in in the browser.
    QUrl returnLink(const QString& email, bool quiet = false)
    {
        // The state is read from the page that this sign-in opens, so the link has to be built
        // from the last address opened. The token is a real one from the store, so the account's
        // details can be fetched with it afterwards.
        signIn.signIn();
        const QString state = QUrlQuery(opened.last()).queryItemValue(QStringLiteral("state"));
        QUrl link(QStringLiteral("quenor-vault://signed-in"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("token"), tokenFor(store, email));
        query.addQueryItem(QStringLiteral("email"), email);
        query.addQueryItem(QStringLiteral("state"), state);
        if (quiet)
            query.addQueryItem(QStringLiteral("quiet"), QStringLiteral("1"));
        link.setQuery(query);
        return link;
    }

    std::optional<QByteArray> item(const char* key)
    {
        // Storing can run on after the call that caused it, so the writes are waited for before
        // the secrets are read. The items carry a prefix: "token" is looked up as "vault.token".
        test::runTask(signIn.settled());
        return test::runTask(secrets->find(AccountSignIn::service, QStringLiteral("vault.") + QLatin1String(key)));
    }
};

} // namespace

TEST(AccountSignIn, BrowserSignInAndItsReturnLink)
{
    VaultL::setArabicForTesting(false);
    SignInFixture f;
    // Leftovers of a single sign-on token are replaced by the browser sign-in.
    f.signIn.keepFromTavio({QStringLiteral("old"), QDateTime::currentDateTimeUtc().addSecs(3600),
        QStringLiteral("old@example.org"), std::nullopt});
    EXPECT_TRUE(f.signIn.isFromTavio());
    // Without an expiry here, its absence after the browser sign-in would prove nothing.
    ASSERT_TRUE(f.signIn.expires());

    const QUrl link = f.returnLink(QStringLiteral("Ana@Example.org"));
    EXPECT_EQ(f.opened.last().path(), QStringLiteral("/account"));
    EXPECT_TRUE(f.signIn.handle(link, false));
    EXPECT_EQ(f.signIn.email(), QStringLiteral("Ana@Example.org"));
    EXPECT_FALSE(f.signIn.isFromTavio());
    EXPECT_EQ(f.told.last(), QStringLiteral("Ana@Example.org"));
    EXPECT_EQ(f.toasts, QStringList {QStringLiteral("Signed in with Quenor as Ana@Example.org.")});
    // The details are fetched from the site after the link is accepted, so they are waited for.
    EXPECT_TRUE(test::waitFor([&] { return f.signIn.info().has_value(); }, 20000));
    EXPECT_EQ(f.signIn.info()->email, QStringLiteral("Ana@Example.org"));
    EXPECT_TRUE(f.item("token"));
    EXPECT_EQ(f.item("email"), QByteArray("Ana@Example.org"));
    EXPECT_FALSE(f.item("source"));
    EXPECT_FALSE(f.item("expires"));

    // Used once only; a state the application never issued is refused, and nothing is kept.
    EXPECT_FALSE(f.signIn.handle(link, false));
    QUrl foreign = link;
    QUrlQuery query(foreign);
    query.removeAllQueryItems(QStringLiteral("state"));
    query.addQueryItem(QStringLiteral("state"), QStringLiteral("forged"));
    foreign.setQuery(query);
    EXPECT_FALSE(f.signIn.handle(foreign, false));

    // Quiet: stored, no toast.
    EXPECT_TRUE(f.signIn.handle(f.returnLink(QStringLiteral("bo@example.org"), true), true));
    EXPECT_EQ(f.signIn.email(), QStringLiteral("bo@example.org"));
    // Still the one toast from the first sign-in.
    EXPECT_EQ(f.toasts.size(), 1);
    VaultL::setArabicForTesting(std::nullopt);
}

TEST(AccountSignIn, RefreshOutcomes)
{
    VaultL::setArabicForTesting(false);
    SignInFixture f;
    ASSERT_TRUE(f.signIn.handle(f.returnLink(QStringLiteral("ana@example.org")), true));
    // Waited for, so that the outage below meets a sign-in whose details are already known.
    test::runTask(f.signIn.refresh());
    ASSERT_TRUE(f.signIn.info());

    // The site is down: the sign-in stays and the problem is the site's general text.
    f.store.post(QStringLiteral("/test/account"), R"({"outage":true})");
    test::runTask(f.signIn.refresh());
    EXPECT_TRUE(f.signIn.isSignedIn());
    EXPECT_EQ(f.signIn.problem(), QStringLiteral("Something went wrong. Try again."));
    f.store.post(QStringLiteral("/test/account"), R"({"outage":false})");

    // The site ended the session: a browser token is forgotten, with two notices.
    test::runTask(QuenorAccountService::logout(f.store.url(), *f.signIn.tavioHooks().token()));
    // Counted from here, so that only the notices of the refresh that meets the ended session make
    // up the 2.
    f.changes = 0;
    test::runTask(f.signIn.refresh());
    EXPECT_FALSE(f.signIn.isSignedIn());
    EXPECT_FALSE(f.signIn.email());
    EXPECT_FALSE(f.signIn.info());
    EXPECT_EQ(f.changes, 2);
    EXPECT_EQ(f.told.last(), QStringLiteral("-"));
    EXPECT_FALSE(f.item("token"));
    VaultL::setArabicForTesting(std::nullopt);
}

TEST(AccountSignIn, SignOut)
{
    SignInFixture f;
    ASSERT_TRUE(f.signIn.handle(f.returnLink(QStringLiteral("ana@example.org")), true));
    // Taken before signing out, which drops it; the check below needs it to show that the site
    // refuses it too.
    const QString token = *f.signIn.tavioHooks().token();
    test::runTask(f.signIn.signOut());
    EXPECT_TRUE(f.optedOut);
    EXPECT_FALSE(f.signIn.isSignedIn());
    // The site's session ended too.
    EXPECT_THROW(test::runTask(QuenorAccountService::me(f.store.url(), token, "a@b.c")), VaultError);

    // Signed out already, and the site out of reach: still a local sign-out with its notice.
    f.optedOut = false;
    f.changes = 0;
    // Replaces the fixture's address with a port where nothing listens, so the sign-out cannot
    // depend on the site's answer.
    AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--account-server"), "http://127.0.0.1:1"});
    test::runTask(f.signIn.signOut());
    EXPECT_TRUE(f.optedOut);
    EXPECT_EQ(f.changes, 1);
    AppConfig::setArgumentsForTesting(std::nullopt);
}

TEST(AccountSignIn, StoredValuesAndDemo)
{
    auto secrets = std::make_shared<MemorySecretStore>();
    // Written straight into the secrets, as an earlier run would have left them. The expiry is
    // deliberately not a number: it is ignored, while the token and the e-mail still count as a
    // sign-in.
    test::runTask(secrets->store(AccountSignIn::service, "vault.token", "t", {}));
    test::runTask(secrets->store(AccountSignIn::service, "vault.email", "Ana@Example.org", {}));
    test::runTask(secrets->store(AccountSignIn::service, "vault.expires", "soon", {}));
    AccountSignIn signIn(secrets, false);
    EXPECT_FALSE(signIn.isSignedIn()); // not read yet
    test::runTask(signIn.load());
    EXPECT_TRUE(signIn.isSignedIn());
    EXPECT_FALSE(signIn.expires()); // not a number

    // The refresh that keeping a grant starts finds nobody listening.
    AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--account-server"), "http://127.0.0.1:1"});
    AccountSignIn demo(std::make_shared<MemorySecretStore>(), true);
    test::runTask(demo.load());
    demo.keepFromTavio({"t", QDateTime::currentDateTimeUtc(), QStringLiteral("Ana@Example.org"), std::nullopt});
    // Reported in lower case although the grant had capitals, and gone again after forget.
    EXPECT_EQ(demo.demoTavioAccount(), QStringLiteral("ana@example.org"));
    demo.forget();
    EXPECT_FALSE(demo.demoTavioAccount());
    AppConfig::setArgumentsForTesting(std::nullopt);
}
