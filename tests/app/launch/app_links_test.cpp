/*
 * Hands quenor-vault links to AppLinks and compares the ordered list of calls it makes on its
 * host. Recorder is that host: its flags answer the questions AppLinks asks, and its actions
 * append a string to calls. Links joins a Recorder to an AppLinks object and installs the
 * in-memory handler table that AppSigner checks connecting apps against. Requests and connects
 * that arrive while the host is locked are held until answerWaitingConnect is called with the host
 * unlocked. The handler table and the language are process-wide, so a later Links replaces what an
 * earlier one set.
 */
#include "app/launch/AppLinks.h"
#include "core/VaultError.h"
#include "text/VaultL.h"
#include "support/RunTask.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

// Records what the links asked of the application.
struct Recorder : AppLinks::Host {
    // The starting values describe a locked app in which every other condition for a silent grant
    // holds, so a test changes only what it is about.
    bool unlocked = false;
    bool mainView = false;
    bool takesSignIn = true;
    bool known = true;
    bool always = true;
    bool signedAsMaker = true;
    // When set, grant() throws a server error carrying this text.
    std::optional<QString> grantFailure;
    // One list for all actions, so comparing it checks their order as well as their presence.
    QStringList calls;

    void showMain() override { calls << QStringLiteral("main"); }
    bool isUnlocked() const override { return unlocked; }
    bool hasMainView() const override { return mainView; }
    void toast(const QString& text, const QString& symbol) override
    {
        calls << QStringLiteral("toast:") + text + QLatin1Char('|') + symbol;
    }
    void warn(const QString& text) override { calls << QStringLiteral("warn:") + text; }
    // The call is recorded before the answer is given, so a refused sign-in still leaves
    // "signedIn:loud" in the list.
    bool signedIn(const QUrl& url, bool quiet) override
    {
        calls << QStringLiteral("signedIn:") + (quiet ? QStringLiteral("quiet") : QStringLiteral("loud"));
        Q_UNUSED(url);
        return takesSignIn;
    }
    void focusSearch() override { calls << QStringLiteral("focusSearch"); }
    void copyNewPassword() override { calls << QStringLiteral("copyNewPassword"); }
    void lock() override { calls << QStringLiteral("lock"); }
    void openImport() override { calls << QStringLiteral("openImport"); }
    void openNotesImport(bool scan) override
    {
        calls << (scan ? QStringLiteral("openNotesImport scan") : QStringLiteral("openNotesImport"));
    }
    void openRequest(const QUrl& link) override { calls << QStringLiteral("request:") + link.toString(); }
    std::optional<AppLinks::Connect> connectRequest(const QUrl& link) override
    {
        // Stands in for the real request parser: host connect and a known tag.
        const QUrlQuery query(link);
        const QString app = query.queryItemValue(QStringLiteral("app"));
        if (link.host() != QLatin1String("connect") || !(app == "pellan" || app == "drisk"))
            return std::nullopt;
        // For app=pellan the reply scheme becomes "quenor-pellan", which must match a scheme
        // registered in Links() for the signer check to find a handler.
        return AppLinks::Connect {app, QStringLiteral("quenor-") + app, link};
    }
    void presentConnect(const AppLinks::Connect& request, const AppSigner::Check& check) override
    {
        calls << QStringLiteral("sheet:") + request.app + (check.ok ? QStringLiteral(":ok") : QStringLiteral(":no"));
    }
    void presentConnectAll(const QList<std::pair<AppLinks::Connect, AppSigner::Check>>& requests) override
    {
        QStringList apps;
        for (const auto& [request, check] : requests)
            apps << request.app;
        // The check results are left out, so a sheet for several apps is compared by its apps and
        // their order only.
        calls << QStringLiteral("sheetAll:") + apps.join(QLatin1Char(','));
    }
    std::optional<QString> knownAppName(const AppLinks::Connect& request) override
    {
        // Keeps the tag in lower case: "Quenor pellan" in an expected call came from here, "Quenor
        // Pellan" did not.
        return known ? std::optional<QString>(QStringLiteral("Quenor ") + request.app) : std::nullopt;
    }
    bool alwaysAllowed(const AppLinks::Connect&) override { return always; }
    bool signedAs(const AppLinks::Connect&, const QUrl&) override { return signedAsMaker; }
    // Follows the same flag as isUnlocked(), so these tests can't tell the two questions apart.
    bool hasOpenAccount() const override { return unlocked; }
    // Takes the request by value, so the coroutine frame holds its own copy. This fake and
    // refreshSession() await nothing, which lets route() read the finished list as soon as
    // handle() returns.
    QCoro::Task<QUrl> grant(AppLinks::Connect request) override
    {
        calls << QStringLiteral("grant:") + request.app;
        // Checked after recording, so a failed grant shows up as "grant:pellan" followed by
        // whatever the error leads to.
        if (grantFailure)
            throw VaultError::server(500, *grantFailure);
        co_return QUrl(request.replyScheme + QStringLiteral("://granted"));
    }
    QCoro::Task<void> refreshSession() override
    {
        calls << QStringLiteral("refresh");
        co_return;
    }
    void recordAlwaysAllowed(const QString& name) override { calls << QStringLiteral("record:") + name; }
    void openReply(const QUrl& reply) override { calls << QStringLiteral("reply:") + reply.toString(); }
};

struct Links {
    std::shared_ptr<MemoryAppHandlers> handlers = std::make_shared<MemoryAppHandlers>();
    Recorder host;
    // Built from a reference to host, so host must stay declared above it: it is then constructed
    // first and destroyed last.
    AppLinks links {host};
    Links()
    {
        VaultL::setArabicForTesting(false);
        // Both reply schemes start out as system-installed apps, so the signer check passes unless
        // a test replaces an entry.
        handlers->setHandler(QStringLiteral("quenor-pellan"),
            {QStringLiteral("com.quenor.pellan.desktop"),
                QStringLiteral("/usr/share/applications/com.quenor.pellan.desktop")},
            true);
        handlers->setHandler(QStringLiteral("quenor-drisk"),
            {QStringLiteral("com.quenor.drisk.desktop"),
                QStringLiteral("/usr/share/applications/com.quenor.drisk.desktop")},
            true);
        // The table is shared, not copied, so a test can still change an entry through handlers
        // after this.
        AppSigner::setHandlers(handlers);
    }
    ~Links()
    {
        AppSigner::setHandlers(nullptr);
        VaultL::setArabicForTesting(std::nullopt);
    }
    QStringList route(const QString& link)
    {
        // Drops the calls of earlier links, but the AppLinks object stays, so links it is holding
        // carry over from one route() to the next.
        host.calls.clear();
        links.handle(QUrl(link));
        return host.calls;
    }
};

const QString locked = QStringLiteral("|lock.fill");

} // namespace

TEST(AppLinks, RoutingTable)
{
    struct Case {
        QString link;
        bool unlocked;
        bool mainView;
        QStringList calls;
    };
    const QString first = QStringLiteral("toast:Unlock your Rariv first.") + locked;
    // An unlocked vault without a main view is a case of its own: search then stops silently after
    // "main", while notes shows the unlock toast. A quiet sign-in is the row that doesn't bring up
    // the main window. An unknown or missing host does nothing beyond "main".
    const std::vector<Case> cases = {
        {"quenor-vault://signed-in?token=t&email=a@b.c&state=s", false, false, {"signedIn:loud", "main"}},
        {"quenor-vault://signed-in?token=t&email=a@b.c&state=s&quiet=1", false, false, {"signedIn:quiet"}},
        {"quenor-vault://search", true, true, {"main", "focusSearch"}},
        {"quenor-vault://search", true, false, {"main"}},
        {"quenor-vault://search", false, false, {"main", "toast:Unlock your Rariv to search it." + locked}},
        {"quenor-vault://generate", false, false, {"main", "copyNewPassword"}},
        {"quenor-vault://lock", true, true, {"main", "lock", "toast:Rariv locked." + locked}},
        {"quenor-vault://lock", false, false, {"main", "lock", "toast:Rariv locked." + locked}},
        {"quenor-vault://import", true, true, {"main", "main", "openImport"}},
        {"quenor-vault://import", false, false, {"main", "main", first}},
        {"quenor-vault://notes", true, false, {"main", "main", first}},
        {"quenor-vault://notes", true, true, {"main", "main", "openNotesImport"}},
        // A scan opens the notes sheet and starts its scan at once; "notes" only opens it.
        {"quenor-vault://scan", true, true, {"main", "main", "openNotesImport scan"}},
        {"quenor-vault://request?from=x", true, true, {"main", "request:quenor-vault://request?from=x"}},
        {"quenor-vault://connect?app=unknown", true, true,
            {"main", "warn:That request to connect wasn't from a Quenor app, so it was ignored."}},
        {"quenor-vault://elsewhere?app=unknown", true, true, {"main"}},
        {"quenor-vault:nohost", true, true, {"main"}},
    };
    for (const Case& c : cases) {
        // A fresh object for each row, so a link held by one row can't affect the next.
        Links l;
        l.host.unlocked = c.unlocked;
        l.host.mainView = c.mainView;
        EXPECT_EQ(l.route(c.link), c.calls) << c.link.toStdString();
    }
    // When the host turns the sign-in down, handling ends there and the main window isn't shown.
    Links refused;
    refused.host.takesSignIn = false;
    EXPECT_EQ(refused.route("quenor-vault://signed-in?state=forged"), QStringList {"signedIn:loud"});
}

TEST(AppLinks, RequestsWaitForTheUnlock)
{
    Links l;
    EXPECT_EQ(l.route("quenor-vault://request?n=1"),
        (QStringList {"main", "toast:Unlock your Rariv to answer the request." + locked}));
    // Only one request is held: n=2 takes the place of n=1.
    l.route("quenor-vault://request?n=2");
    EXPECT_EQ(l.links.waitingLink(), QUrl("quenor-vault://request?n=2"));
    l.host.calls.clear();
    l.host.unlocked = true;
    l.links.answerWaitingConnect();
    // The first call used up the waiting link, so the second must add nothing.
    l.links.answerWaitingConnect();
    EXPECT_EQ(l.host.calls, QStringList {"request:quenor-vault://request?n=2"});
}

TEST(AppLinks, ConnectsWaitAndAreAnswered)
{
    Links l;
    EXPECT_EQ(l.route("quenor-vault://connect?app=pellan&n=1").last(),
        "toast:Unlock your Rariv to connect Quenor Pellan." + locked);
    // Connects are held one per app. The second pellan link replaces the first, so the toast still
    // names one app; drisk then makes it two, and the toast gives the number instead.
    EXPECT_EQ(l.route("quenor-vault://connect?app=pellan&n=2").last(),
        "toast:Unlock your Rariv to connect Quenor Pellan." + locked);
    EXPECT_EQ(
        l.route("quenor-vault://connect?app=drisk").last(), "toast:Unlock your Rariv to connect 2 apps." + locked);
    // Fatal on a mismatch, because first() below needs a non-empty list.
    ASSERT_EQ(l.links.waitingConnects().size(), 2);
    EXPECT_EQ(l.links.waitingConnects().first().link, QUrl("quenor-vault://connect?app=pellan&n=2"));

    // Locking again keeps them; unlocking answers both in one sheet, nothing silently.
    l.host.calls.clear();
    l.links.answerWaitingConnect();
    EXPECT_TRUE(l.host.calls.isEmpty());
    l.host.unlocked = true;
    l.links.answerWaitingConnect();
    // The host would allow a silent grant for both apps, since known, always and signedAsMaker are
    // still true, yet links that waited go to the sheet.
    EXPECT_EQ(l.host.calls, QStringList {"sheetAll:pellan,drisk"});
    EXPECT_TRUE(l.links.waitingConnects().isEmpty());
}

TEST(AppLinks, SilentGrantOnlyWhenEveryConditionHolds)
{
    // The reply is opened only after the grant, the session refresh and the record, and the toast
    // comes last.
    const QStringList granted = {"main", "grant:pellan", "refresh", "record:Quenor pellan",
        "reply:quenor-pellan://granted", "toast:Quenor pellan can save to your Rariv.|checkmark.seal.fill"};
    Links ok;
    ok.host.unlocked = true;
    EXPECT_EQ(ok.route("quenor-vault://connect?app=pellan"), granted);

    // Each entry breaks exactly one condition and leaves the others at their passing values.
    const std::vector<std::function<void(Links&)>> spoilers = {
        [](Links& l) { l.host.known = false; },
        [](Links& l) { l.host.always = false; },
        [](Links& l) { l.host.signedAsMaker = false; },
        // Installed by the user, not the system: the check fails.
        [](Links& l) {
            l.handlers->setHandler(QStringLiteral("quenor-pellan"),
                {QStringLiteral("com.quenor.pellan.desktop"), QStringLiteral("/home/x/com.quenor.pellan.desktop")},
                false);
        },
    };
    for (const auto& spoil : spoilers) {
        // Its constructor replaces the handler table that ok installed and its destructor removes
        // it, so ok must not route anything from here on.
        Links l;
        l.host.unlocked = true;
        spoil(l);
        const QStringList calls = l.route("quenor-vault://connect?app=pellan");
        // Exactly two calls, "main" and the sheet, which also rules out a grant.
        ASSERT_EQ(calls.size(), 2);
        // The ending is left open, because the last spoiler changes the signer check and the
        // others don't.
        EXPECT_TRUE(calls.last().startsWith("sheet:pellan:"));
    }

    Links failing;
    failing.host.unlocked = true;
    failing.host.grantFailure = QStringLiteral("No room.");
    // The failure stops the chain before the refresh, the record and the reply, and the request
    // isn't held for another try.
    EXPECT_EQ(
        failing.route("quenor-vault://connect?app=pellan"), (QStringList {"main", "grant:pellan", "warn:No room."}));
    EXPECT_TRUE(failing.links.waitingConnects().isEmpty());
}
