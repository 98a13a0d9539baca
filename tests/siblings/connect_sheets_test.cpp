// The two connect sheets offscreen, over an account on the real store: what they offer for the
// checks, what a press grants, in which order the reply links open, and what a locked vault or a
// failed refresh leaves. With pictures of both sheets in both languages and looks.
#include "platform/WaitFor.h"
#include "support/Accounts.h"
#include "support/Pictures.h"

#include "app/views/SymbolView.h"
#include "text/VaultL.h"
#include "app/views/WrapLabel.h"
#include "design/tokens/AppLogo.h"
#include "design/windows/OffScreen.h"
#include "design/controls/QNButton.h"
#include "design/tokens/QNColor.h"
#include "platform/crypto/Keys.h"
#include "siblings/connect/ConnectAllSheet.h"
#include "siblings/connect/ConnectParts.h"
#include "siblings/connect/ConnectSheet.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QWidget>

using test::runTask;

namespace {

// Each call makes a fresh key pair and keeps the public half alone, so a test can have this
// request granted but cannot open the sealed reply. That is why the tests look at the reply's
// scheme: for "pellan" it is "quenor-pellan", with the nonce "n-pellan".
VaultConnectRequest request(const QString& app)
{
    return {app, QStringLiteral("quenor-") + app, Crypto::X25519::generate().publicKey, QStringLiteral("n-") + app};
}

// The checks as AppSigner words them, without the desktop's files.
AppSigner::Check passed(const QString& app)
{
    const QString file = QStringLiteral("com.quenor.") + app + QStringLiteral(".desktop");
    return {true,
        VaultL::t(QStringLiteral("Checked: ") + file + QStringLiteral(" is installed by the system."),
            QStringLiteral("تم التحقق: ") + file + QStringLiteral(" مثبَّت من النظام.")),
        QUrl::fromLocalFile(QStringLiteral("/usr/share/applications/") + file)};
}

// The refusing counterpart of passed(): the first field is false and there is no file to point at.
// The wording is picked through VaultL at the call, so a test comparing it with a sheet's text has
// to call this under the language the sheet was built in.
AppSigner::Check failed(const QString& app)
{
    const QString name = ConnectParts::appName(app);
    return {false,
        VaultL::t(QStringLiteral("No app on this computer answers for ") + name + QStringLiteral(", so it can't connect."),
            QStringLiteral("لا يوجد تطبيق على هذا الحاسوب يستجيب لـ ") + name + QStringLiteral("، لذا لا يمكنه الاتصال.")),
        std::nullopt};
}

// Asks the account on the store, not anything the sheet remembers. There is one entry per grant,
// so an app granted twice appears twice.
QStringList grantedApps(VaultAccount& account)
{
    QStringList out;
    for (const VaultAccount::ConnectedApp& app : runTask(account.connectedApps()))
        out << app.app;
    return out;
}

// Replaces the hooks the sheets act through with lambdas over this fixture. A test steers them
// with locked and failRefreshes, and reads what happened from refreshes, opened and toasts. The
// store is declared before the account that signs up on it, since members are built in that order.
struct ConnectSheets : ::testing::Test {
    test::TestStore store;
    test::Signup me = test::signUp(store, QStringLiteral("sheets@example.org"), QStringLiteral("correct horse battery"));
    QWidget window;
    // Looked up at each call of the account hook, so a test can lock the vault while a sheet is
    // already showing.
    bool locked = false;
    int refreshes = 0;
    // How many of the coming refreshes still fail; each failure counts it down by one, so 1 means
    // the first press fails and the next goes through.
    int failRefreshes = 0;
    QList<QUrl> opened;
    QStringList toasts;
    // A copy, taken before the constructor's body overwrites the shared hooks; the destructor puts
    // it back.
    ConnectParts::Hooks saved = ConnectParts::hooks();

    ConnectSheets()
    {
        window.resize(900, 700);
        window.show();
        ConnectParts::Hooks& hooks = ConnectParts::hooks();
        hooks.account = [this] { return locked ? nullptr : me.account; };
        hooks.refresh = [this]() -> QCoro::Task<void> {
            // Counted before the throw, so press() notices a refresh that fails as well as one
            // that succeeds.
            ++refreshes;
            if (failRefreshes > 0) {
                --failRefreshes;
                throw VaultError::server(500, QStringLiteral("The refresh broke."));
            }
            co_return;
        };
        hooks.openReply = [this](const QUrl& reply) { opened << reply; };
        hooks.toast = [this](const QString& text, const QString&) { toasts << text; };
    }
    ~ConnectSheets() override
    {
        // The replaced hooks capture this fixture, so they must be gone before its members are.
        // Sheets a test left open are dismissed while the window they were shown over still
        // exists, and do not turn up in the next test's openSheets().
        ConnectParts::hooks() = saved;
        for (Sheet* sheet : Sheet::openSheets())
            sheet->dismiss();
    }

    // Clicks and waits in two steps: first for a sign that the request was dealt with, then for
    // the sheet to settle. A timeout is not reported here; it shows in the expectations that
    // follow the call.
    void press(Sheet* sheet, QNButton* allow)
    {
        const int before = refreshes;
        // Read before the click, because a failed press is recognised by the message changing from
        // this text.
        const QString message = sheet->message()->text();
        // An allowed request closes its sheet, which deletes the sheet and its buttons.
        const QPointer<Sheet> open(sheet);
        // A QPointer turns null when its object is deleted. After the click the plain pointers may
        // dangle, so the waits below go through these two.
        const QPointer<QNButton> button(allow);
        allow->click();
        // Ends at the first of four signs: a refresh was started, the sheet is gone, its message
        // changed, or a toast was shown.
        test::waitFor(
            [&] { return refreshes > before || !open || open->message()->text() != message || !toasts.isEmpty(); },
            20000);
        // After a failure the sheet stays and its button is enabled again, which a second press
        // needs; after a success the button is gone.
        test::waitFor([&] { return !button || button->isEnabled(); }, 2000);
    }
};

// Keeps the order in which the links were opened. The rest of each link is sealed to a fresh key
// and differs from run to run, so it can't be compared.
QStringList schemes(const QList<QUrl>& links)
{
    QStringList out;
    for (const QUrl& link : links)
        out << link.scheme();
    return out;
}

} // namespace

TEST_F(ConnectSheets, OneRequestFailedCheckOffersOnlyDontAllow)
{
    ConnectSheet* sheet = ConnectSheet::present(request(QStringLiteral("pellan")), failed(QStringLiteral("pellan")), &window);
    EXPECT_EQ(sheet->allowButton(), nullptr);
    // The search goes through all nested children, so a size of 1 means there is no other button
    // anywhere in the sheet.
    const QList<QNButton*> buttons = sheet->findChildren<QNButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), "Don't allow");
    auto* detail = sheet->findChild<WrapLabel*>(QStringLiteral("checkDetail"));
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->text(), failed(QStringLiteral("pellan")).detail);
    auto* symbol = sheet->findChild<SymbolView*>();
    // Stops the test here, since the next line reads through both pointers.
    ASSERT_TRUE(symbol && symbol->symbol());
    EXPECT_EQ(symbol->symbol()->name, "exclamationmark.triangle.fill");
}

TEST_F(ConnectSheets, OneRequestAllowedGrantsRefreshesOpensAndToasts)
{
    ConnectSheet* sheet = ConnectSheet::present(request(QStringLiteral("pellan")), passed(QStringLiteral("pellan")), &window);
    ASSERT_TRUE(sheet->allowButton());
    QPointer<Sheet> alive(sheet);
    press(sheet, sheet->allowButton());
    EXPECT_EQ(grantedApps(*me.account), QStringList {"pellan"});
    EXPECT_EQ(schemes(opened), QStringList {"quenor-pellan"});
    EXPECT_EQ(toasts, QStringList {"Quenor Pellan can now save to your Rariv."});
    // If the sheet is already deleted, alive gives null, which is not in the list; if it is closed
    // but not yet deleted, the list is searched for its address. Both pass without touching a dead
    // sheet.
    EXPECT_FALSE(Sheet::openSheets().contains(alive.data()));
}

TEST_F(ConnectSheets, ThreeRequestsTwoVerifiedGrantInNameOrder)
{
    // Display names: Quenor Drisk, Quenor Morrel (kadle), Quenor Pellan.
    ConnectAllSheet* sheet = ConnectAllSheet::present({{request(QStringLiteral("pellan")), passed(QStringLiteral("pellan"))},
                                                          {request(QStringLiteral("kadle")), failed(QStringLiteral("kadle"))},
                                                          {request(QStringLiteral("drisk")), passed(QStringLiteral("drisk"))}},
        &window);
    // The requests go in as pellan, kadle, drisk, so this order has to come from the sheet's own
    // sorting.
    QStringList order;
    for (const auto& [r, c] : sheet->asking())
        order << r.app;
    EXPECT_EQ(order, (QStringList {"drisk", "kadle", "pellan"}));
    ASSERT_TRUE(sheet->allowButton());
    // The number counts the requests that passed their check, 2 of 3; the failed one still gets
    // its row below.
    EXPECT_EQ(sheet->allowButton()->text(), "Allow 2");
    EXPECT_EQ(sheet->findChildren<QWidget*>(QStringLiteral("appRow")).size(), 3);

    press(sheet, sheet->allowButton());
    EXPECT_EQ(grantedApps(*me.account), (QStringList {"drisk", "pellan"}));
    EXPECT_EQ(schemes(opened), (QStringList {"quenor-drisk", "quenor-pellan"}));
    // Two grants give one toast between them, with the count in place of a name.
    EXPECT_EQ(toasts, QStringList {"2 apps can now save to your Rariv."});
}

TEST_F(ConnectSheets, AllowButtonFollowsTheChecks)
{
    struct Case {
        QList<bool> checks;
        // No value means the sheet must have no allow button at all.
        std::optional<QString> title;
    };
    const QList<Case> cases {
        {{true, true}, QStringLiteral("Allow All")},
        {{true, false}, QStringLiteral("Allow 1")},
        {{false, false}, std::nullopt},
    };
    for (const Case& c : cases) {
        ConnectAllSheet::Asking asking;
        const QStringList apps {QStringLiteral("wembry"), QStringLiteral("ostrim")};
        // The checks pair up with the apps by position: {true, false} lets wembry pass and ostrim
        // fail.
        for (int i = 0; i < c.checks.size(); ++i)
            asking.append({request(apps[i]), c.checks[i] ? passed(apps[i]) : failed(apps[i])});
        // Built but not presented: the constructor alone decides on the button and its title.
        ConnectAllSheet sheet(asking);
        EXPECT_EQ(sheet.allowButton() ? std::optional<QString>(sheet.allowButton()->text()) : std::nullopt, c.title);
    }
    // One of two allowed: the toast names that app.
    ConnectAllSheet* sheet = ConnectAllSheet::present(
        {{request(QStringLiteral("wembry")), passed(QStringLiteral("wembry"))},
            {request(QStringLiteral("ostrim")), failed(QStringLiteral("ostrim"))}},
        &window);
    press(sheet, sheet->allowButton());
    EXPECT_EQ(toasts, QStringList {"Quenor Wembry can now save to your Rariv."});
}

TEST_F(ConnectSheets, RowWithoutALogoShowsTheAppSymbol)
{
    // Stands in for the pictures with a lookup that finds none. It has to be set before the sheet
    // is built, because the rows choose between logo and symbol while being built. It is taken
    // away again before the first ASSERT, which could leave the test early.
    AppLogo::setPicturesForTesting([](const QString&) { return std::optional<QImage>(); });
    ConnectAllSheet sheet({{request(QStringLiteral("git")), passed(QStringLiteral("drisk"))},
        {request(QStringLiteral("tavio")), passed(QStringLiteral("tavio"))}});
    AppLogo::setPicturesForTesting(std::nullopt);
    const QList<QWidget*> logos = sheet.findChildren<QWidget*>(QStringLiteral("logo"));
    ASSERT_EQ(logos.size(), 2);
    EXPECT_TRUE(qobject_cast<SymbolView*>(logos[0]));
    // The row for the id "git" carries the name Quenor Drisk, while its logo name stays "git".
    EXPECT_EQ(logos[0]->toolTip(), "Quenor Drisk");
    EXPECT_EQ(ConnectAllSheet::logoName(QStringLiteral("git")), "git");
}

TEST_F(ConnectSheets, LockedAtThePressGrantsNothing)
{
    ConnectSheet* sheet = ConnectSheet::present(request(QStringLiteral("pellan")), passed(QStringLiteral("pellan")), &window);
    locked = true;
    // Clicked directly, without press(): the refusal is expected to be on the sheet by the time
    // click() returns.
    sheet->allowButton()->click();
    EXPECT_EQ(sheet->message()->text(), "Your Rariv is locked.");
    EXPECT_TRUE(grantedApps(*me.account).isEmpty());
    EXPECT_TRUE(Sheet::openSheets().contains(sheet));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(ConnectSheets, FailedRefreshOpensNothingAndTheNextPressAsksAgain)
{
    ConnectAllSheet* sheet = ConnectAllSheet::present(
        {{request(QStringLiteral("pellan")), passed(QStringLiteral("pellan"))},
            {request(QStringLiteral("kadle")), passed(QStringLiteral("kadle"))}},
        &window);
    // Both grants are made before the refresh breaks, so the store holds 2 although no reply link
    // was opened.
    failRefreshes = 1;
    press(sheet, sheet->allowButton());
    EXPECT_EQ(sheet->message()->text(), "The refresh broke.");
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(Sheet::openSheets().contains(sheet));
    EXPECT_EQ(grantedApps(*me.account).size(), 2);

    press(sheet, sheet->allowButton());
    // The second press grants both apps anew, 2 + 2 = 4. The links opened come from this press
    // alone, with kadle first because it is shown as Quenor Morrel.
    EXPECT_EQ(grantedApps(*me.account).size(), 4);
    EXPECT_EQ(schemes(opened), (QStringList {"quenor-kadle", "quenor-pellan"}));
}

TEST_F(ConnectSheets, KeyThatCannotBeSealedToIsSaidPlainly)
{
    VaultConnectRequest lowOrder = request(QStringLiteral("pellan"));
    // This has a key's usual 32 bytes, so a check of the length would let it through and the
    // refusal has to come from the sealing.
    lowOrder.publicKey = QByteArray(32, '\0');
    ConnectSheet* sheet = ConnectSheet::present(lowOrder, passed(QStringLiteral("pellan")), &window);
    sheet->allowButton()->click();
    // No refresh is expected here, so this waits for the message alone; if none comes, the next
    // line fails on the empty text.
    test::waitFor([&] { return !sheet->message()->text().isEmpty(); }, 20000);
    EXPECT_TRUE(sheet->message()->text().startsWith("The app's request can't be answered safely"));
    EXPECT_TRUE(grantedApps(*me.account).isEmpty());
}

TEST_F(ConnectSheets, Pictures)
{
    test::inEachLanguageAndLook([&](bool arabic, QNLook look, const QString& suffix) {
        // Direction and look are set between building and presenting, so that the picture shows
        // them. The static present() of each sheet class builds and shows in one call and leaves
        // no room for that.
        const auto shown = [&](Sheet* sheet) {
            sheet->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
            QN::setLook(sheet, look);
            sheet->Sheet::present(&window);
            return sheet;
        };
        // Request and check are made anew in each round, since the check's wording is picked when
        // passed() is called.
        Sheet* one = shown(new ConnectSheet(request(QStringLiteral("pellan")), passed(QStringLiteral("pellan"))));
        test::picture(one, QStringLiteral("consent-sheet") + suffix);
        one->dismiss();
        Sheet* all = shown(new ConnectAllSheet({{request(QStringLiteral("pellan")), passed(QStringLiteral("pellan"))},
            {request(QStringLiteral("kadle")), failed(QStringLiteral("kadle"))},
            {request(QStringLiteral("drisk")), passed(QStringLiteral("drisk"))}}));
        test::picture(all, QStringLiteral("consent-all-sheet") + suffix);
        all->dismiss();
    });
}
