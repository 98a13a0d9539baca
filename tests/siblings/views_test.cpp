// The kit's views: the trusted-apps list, the connect sheet and the shared sign-in view, offscreen,
// with pictures of the sheet and the sign-in view in both languages and looks.
#include "support/Pictures.h"
#include "support/RunTask.h"

#include "app/account/AccountSignIn.h"
#include "design/controls/QNButton.h"
#include "design/surfaces/QNViews.h"
#include "design/tokens/AppLogo.h"
#include "platform/SharedSettings.h"
#include "platform/secrets/SecretStore.h"
#include "settings/QuenorSignInSheet.h"
#include "siblings/QNConnectSheet.h"
#include "siblings/QNSignIn.h"
#include "siblings/QNTrust.h"
#include "siblings/QNTrustedAppsList.h"
#include "siblings/QuenorTavioSSO.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QTimer>

namespace {

// One permission without a detail line and one with, so the sheet tests meet both row layouts. The
// same English texts are repeated in the accessible-name check and in the picture check's `latin`
// list, so a change here must be made there too.
QList<QNPermission> permissions()
{
    return {{QStringLiteral("key.fill"), QStringLiteral("Save sign-ins it creates"), std::nullopt},
        {QStringLiteral("lock.fill"), QStringLiteral("Keep its own space"),
            QStringLiteral("Only what it saves. It never sees your passwords.")}};
}

} // namespace

TEST(TrustedAppsList, RowsTogglesAndIcons)
{
    MemorySettingsStore store;
    QNTrust::setDefaults(&store);
    // Connecting an app below calls the announcer, so a no-op stands in for it.
    QNTrust::announce() = [](const QString&) {};

    // Built with the default argument, the list leaves out Quenor Rariv and has six rows.
    QNTrustedAppsList own;
    QStringList names;
    for (QCheckBox* box : own.boxes())
        names << box->text();
    EXPECT_EQ(names, (QStringList {"Quenor Pellan", "Quenor Wembry", "Quenor Morrel", "Quenor Drisk", "Quenor Ostrim",
                         "Quenor Tavio"}));
    // With nullopt no app is left out: Quenor Rariv appears as a seventh row, at index 3 between
    // Morrel and Drisk.
    QNTrustedAppsList all(std::nullopt);
    ASSERT_EQ(all.boxes().size(), 7);
    EXPECT_EQ(all.boxes().at(3)->text(), QStringLiteral("Quenor Rariv"));
    // Nothing is installed here: every row keeps its box and hides its empty icon.
    EXPECT_TRUE(own.icons().at(0)->isHidden());

    QNTrust::setConnected(QStringLiteral("com.quenor.tavio"), true);
    QCheckBox* tavio = own.boxes().last();
    EXPECT_TRUE(tavio->isChecked());
    // Unticking the box writes the identifier to the turned-off list and drops the connection.
    // Ticking it again only clears the turned-off entry, so hasConnected stays false until the app
    // is connected anew.
    tavio->setChecked(false);
    EXPECT_EQ(QNTrust::turnedOff(), QStringList {"com.quenor.tavio"});
    EXPECT_FALSE(QNTrust::hasConnected(QStringLiteral("com.quenor.tavio")));
    tavio->setChecked(true);
    EXPECT_TRUE(QNTrust::turnedOff().isEmpty());
    EXPECT_FALSE(QNTrust::hasConnected(QStringLiteral("com.quenor.tavio")));
    own.toggled(nullptr); // ignored

    QNTrust::setDefaults(nullptr);
}

TEST(ConnectAccount, Initials)
{
    // A name gives the first letters of its words; a missing or empty one hands over to the
    // e-mail. There "mary-jo_smith" splits at the hyphen and underscore and gives the first two
    // parts, MJ, while the single part "ana" gives its first two letters, AN. With nothing before
    // the @, the host supplies HO. A name of blanks counts as a name and yields two blanks, and an
    // empty e-mail yields empty initials.
    const QList<std::pair<QNConnectAccount, QString>> cases {
        {{QStringLiteral("Ana María"), "a@b.c"}, "AM"},
        {{QStringLiteral("   "), "a@b.c"}, "  "},
        {{std::nullopt, "mary-jo_smith@b.c"}, "MJ"},
        {{std::nullopt, "ana@b.c"}, "AN"},
        {{std::nullopt, "@host.org"}, "HO"},
        {{QString(), "x"}, "X"},
        {{QString(), ""}, ""},
    };
    for (const auto& [account, initials] : cases)
        EXPECT_EQ(account.initials(), initials) << account.email.toStdString();
    // An identifier the tables do not know serves as its own name. A known one takes its display
    // name from the tables, which need not resemble the identifier.
    EXPECT_EQ(QNConnectApp::installed(QStringLiteral("com.example.none")).name, QStringLiteral("com.example.none"));
    EXPECT_EQ(QNConnectApp::installed(QStringLiteral("com.quenor.kadle")).name, QStringLiteral("Quenor Morrel"));
}

TEST(ConnectSheet, LayoutAnswersAndPictures)
{
    VaultL::setArabicForTesting(false);
    const QNConnectApp from = QNConnectApp::installed(QStringLiteral("com.quenor.pellan"));
    const QNConnectApp to = QNConnectApp::installed(QStringLiteral("com.quenor.vault"));
    {
        // Neither account nor checked flag: the sheet must leave out the pill and the badge
        // entirely, not just hide them, since findChild also finds hidden widgets.
        QNConnectSheet sheet(from, to, permissions(), std::nullopt, false);
        EXPECT_EQ(sheet.findChild<QWidget*>(QStringLiteral("accountPill")), nullptr);
        EXPECT_EQ(sheet.connectButton()->title(), QStringLiteral("Connect"));
        EXPECT_EQ(sheet.findChild<QWidget*>(QStringLiteral("checkedBadge")), nullptr);
        const QList<QWidget*> rows = sheet.findChildren<QWidget*>(QStringLiteral("permission"));
        ASSERT_EQ(rows.size(), 2);
        // A row with a title alone is centred; one with a detail line under the title aligns to
        // the top.
        EXPECT_EQ(rows.at(0)->property("alignment").toInt(), int(Qt::AlignVCenter));
        EXPECT_EQ(rows.at(1)->property("alignment").toInt(), int(Qt::AlignTop));
        // A screen reader hears title and detail as one text, joined by a full stop and a space.
        EXPECT_EQ(rows.at(1)->accessibleName(),
            QStringLiteral("Keep its own space. Only what it saves. It never sees your passwords."));
        EXPECT_EQ(sheet.title(), QStringLiteral("Connect Quenor Pellan to Quenor Rariv"));
    }
    {
        // The name is empty, so the button has to fall back to the e-mail address.
        QNConnectSheet sheet(from, to, permissions(), QNConnectAccount {QString(), "ana@example.org"}, true);
        auto* pill = sheet.findChild<QWidget*>(QStringLiteral("accountPill"));
        ASSERT_NE(pill, nullptr);
        EXPECT_EQ(pill->height(), 42);
        EXPECT_EQ(sheet.connectButton()->title(), QStringLiteral("Continue as ana@example.org"));
        auto* badge = sheet.findChild<QWidget*>(QStringLiteral("checkedBadge"));
        ASSERT_NE(badge, nullptr);
        // What was checked: the system installed the app.
        EXPECT_EQ(badge->toolTip(), QStringLiteral("This computer checked that Quenor Pellan is installed by the system"));
    }
    {
        VaultL::setArabicForTesting(true);
        QNConnectSheet sheet(from, to, permissions(), std::nullopt, true);
        auto* badge = sheet.findChild<QWidget*>(QStringLiteral("checkedBadge"));
        ASSERT_NE(badge, nullptr);
        EXPECT_TRUE(badge->toolTip().contains(QStringLiteral("مثبَّت من النظام"))) << badge->toolTip().toStdString();
        // The language override is process-wide and would outlast this block.
        VaultL::setArabicForTesting(false);
    }

    // Return answers connect, Escape not now.
    for (const auto& [key, expected] : QList<std::pair<int, bool>> {{Qt::Key_Return, true}, {Qt::Key_Escape, false}}) {
        auto* sheet = new QNConnectSheet(from, to, permissions(), std::nullopt, false);
        std::optional<bool> heard;
        sheet->onAnswer = [&](bool yes) { heard = yes; };
        // The key has to be sent from a timer, because run() does not return until the sheet is
        // answered and the panel exists only in the meantime. The failed assertion would leave
        // just this lambda, so no key would be sent and the sheet would stay unanswered.
        QTimer::singleShot(50, [sheet, key = key] {
            ASSERT_TRUE(sheet->panel());
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(sheet->panel(), &press);
        });
        // The answer arrives twice, as the result of run() and through onAnswer, and the two must
        // agree. Once it is given, the panel is gone.
        EXPECT_EQ(test::runTask(sheet->run(nullptr), 5000), expected);
        EXPECT_EQ(heard, expected);
        EXPECT_EQ(sheet->panel(), nullptr);
        delete sheet;
    }

    test::inEachLanguageAndLook([&](bool arabic, QNLook look, const QString& suffix) {
        // The one flag switches both the account and the checked badge, so each language and look
        // gets a bare sheet and a full one.
        for (const bool withAccount : {false, true}) {
            QNConnectSheet sheet(from, to, permissions(),
                withAccount ? std::optional<QNConnectAccount>(QNConnectAccount {QStringLiteral("Ana Reyes"), "ana@example.org"})
                            : std::nullopt,
                withAccount);
            sheet.setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
            sheet.show();
            test::settle(100);
            EXPECT_FALSE(sheet.picture(look == QNLook::dark).isNull()); // the sheet takes the look
            // The test's permissions are written in English, and the lead-in names the app in the
            // untranslated form the other apps use.
            test::ViewCheck check;
            check.latin << QStringLiteral("Ana Reyes") << QStringLiteral("re:Quenor \\w+ will be able to:")
                        << QStringLiteral("Save sign-ins it creates") << QStringLiteral("Keep its own space")
                        << QStringLiteral("Only what it saves. It never sees your passwords.");
            // The account variant adds "-account" before the suffix, so the two pictures do not
            // overwrite each other.
            test::checkedPicture(&sheet, QStringLiteral("connect-sheet") + (withAccount ? QStringLiteral("-account") : QString()) + suffix,
                check);
        }
    });
}

namespace {

// Replaces the transport to the side-column app with two canned replies, `status` and `token`, and
// counts the requests. Both replies start out empty, which stands for an app that does not answer.
// Single sign-on is not started here, so that a test can look at the view before start; the others
// call startSso() first.
struct SignInFixture : ::testing::Test {
    int asks = 0;
    std::optional<QJsonObject> status;
    std::optional<QJsonObject> token;
    MemorySettingsStore defaults;

    SignInFixture()
    {
        VaultL::setArabicForTesting(false);
        QuenorTavioSSO::reset();
        QuenorTavioSSO::setDefaults(&defaults);
        QuenorTavioSSO::ask() = [this](const QJsonObject& request) -> QCoro::Task<std::optional<QJsonObject>> {
            ++asks;
            // The reply is picked by the request's "op" and read when the request runs, so a test
            // can change what the app says between two presses.
            co_return request.value("op") == QStringLiteral("status") ? status : token;
        };
    }
    // The body runs before the members are destroyed, so the reset happens while `defaults` still
    // exists. The language goes back to having no override.
    ~SignInFixture() override
    {
        QuenorTavioSSO::reset();
        VaultL::setArabicForTesting(std::nullopt);
    }

    // The hooks are empty: no host token is supplied or kept, and the tests watch only the view
    // and its callbacks.
    void startSso() { QuenorTavioSSO::start(QStringLiteral("vault"), QuenorTavioSSO::Hooks {}, false); }
};

} // namespace

// Until single sign-on is started, showing the view sends no request, and the button offers the
// plain browser sign-in.
TEST_F(SignInFixture, NotStartedNeverAsks)
{
    QNSignIn view(QStringLiteral("Quenor Rariv"), QStringLiteral("Why"));
    view.show();
    test::settle(20);
    EXPECT_EQ(asks, 0);
    EXPECT_EQ(view.button()->title(), QStringLiteral("Sign in with Quenor"));
    EXPECT_EQ(view.button()->toolTip(), QStringLiteral("Opens quenor.com in your browser to sign in"));
    EXPECT_EQ(view.stackViews().size(), 6);
    // The fourth argument adds the "later" button, which takes index 5 and so sits just before the
    // last of the seven views.
    QNSignIn withLater(QStringLiteral("Quenor Rariv"), QStringLiteral("Why"), std::nullopt, QStringLiteral("Not now"));
    ASSERT_EQ(withLater.stackViews().size(), 7);
    EXPECT_EQ(withLater.stackViews().at(5), withLater.laterButton());
}

TEST_F(SignInFixture, SideColumnAccountAndContinuing)
{
    startSso();
    // Set before show(), because showing the view is what asks for the status. The empty name
    // makes the button use the e-mail address.
    status = QJsonObject {{"ok", true}, {"signedIn", true}, {"email", "ana@example.org"}, {"name", ""}};
    QNSignIn view(QStringLiteral("Quenor Rariv"), QStringLiteral("Why"));
    int browser = 0;
    // Counts how often the view hands over to the host's browser sign-in.
    view.onSignIn = [&] { ++browser; };
    view.show();
    test::settle(20);
    EXPECT_EQ(view.button()->title(), QStringLiteral("Continue as ana@example.org"));
    EXPECT_EQ(view.button()->toolTip(), QStringLiteral("Sign in as ana@example.org, the account Quenor Tavio uses"));
    EXPECT_FALSE(view.anotherButton()->isHidden());

    // The side-column app refuses: the browser takes over, with no message in the view.
    token = QJsonObject {{"ok", false}, {"error", "notAllowed"}};
    // The request runs as a coroutine, so the event loop is given a moment before the outcome is
    // checked. A refusal ends in onSignIn.
    view.signInPressed();
    test::settle(20);
    EXPECT_EQ(browser, 1);
    EXPECT_TRUE(view.statusLine()->isHidden());

    // It agrees: the view shows the account and tells the host.
    token = QJsonObject {{"ok", true}, {"token", "aaaaaaaaaaaaaaaaaaaaaaaaa"}, {"email", "ana@example.org"}};
    // The token must have at least 20 characters to be accepted; sso_test.cpp shows one of 19
    // being turned into a "notReady" refusal, which would open the browser here.
    QString told;
    view.onTavioSignedIn = [&](const QString& email) { told = email; };
    view.signInPressed();
    test::settle(20);
    EXPECT_EQ(told, QStringLiteral("ana@example.org"));
    EXPECT_EQ(view.statusLine()->text(), QStringLiteral("Signed in as ana@example.org"));

    // While waiting the main button reopens the browser and asks nobody.
    view.waiting(true);
    const int before = asks;
    view.signInPressed();
    // Checked without settling, so the browser must be called before signInPressed() returns. The
    // count is 2 only if the agreed sign-in above did not open the browser too: one for the
    // refusal, one for this press.
    EXPECT_EQ(browser, 2);
    EXPECT_EQ(asks, before);
    EXPECT_TRUE(view.anotherButton()->isHidden());
    // Starts from the current words so that those not changed are kept. Setting them during the
    // wait must update the visible status line and button straight away.
    QNSignIn::Words words = view.words();
    words.waiting = QStringLiteral("Keep going");
    words.openAgain = QStringLiteral("Again");
    view.setWords(words);
    EXPECT_EQ(view.statusLine()->text(), QStringLiteral("Keep going"));
    EXPECT_EQ(view.button()->title(), QStringLiteral("Again"));
}

// `status` stays empty, so the one request gets no answer. Hiding and showing the view again must
// not repeat it, and the button keeps the browser wording.
TEST_F(SignInFixture, NoAnswerIsAskedOnce)
{
    startSso();
    QNSignIn view(QStringLiteral("Quenor Rariv"), QStringLiteral("Why"));
    view.show();
    test::settle(20);
    view.hide();
    view.show();
    test::settle(20);
    EXPECT_EQ(asks, 1);
    EXPECT_EQ(view.button()->title(), QStringLiteral("Sign in with Quenor"));
    // Without an e-mail address the message names no account.
    view.signedIn(std::nullopt);
    EXPECT_EQ(view.statusLine()->text(), QStringLiteral("Signed in"));
    // A failure is shown in the status line, and the main button is of the primary kind so the
    // person can try again.
    view.failed(QStringLiteral("The site could not be reached."));
    EXPECT_FALSE(view.statusLine()->isHidden());
    EXPECT_EQ(view.button()->kind(), QNButton::Kind::primary);
}

TEST_F(SignInFixture, PicturesInTheSheet)
{
    startSso();
    // The sheet gets its pane from this process-wide factory. The logo arrives as a name; when no
    // image is found for it, the view is built without a picture.
    QuenorSignInSheet::makePane() = [](const QString& app, const QString& why, const QString& logo, const QString& later) -> SignInPane* {
        const auto image = AppLogo::image(logo);
        return new QNSignIn(app, why, image ? std::optional<QPixmap>(QPixmap::fromImage(*image)) : std::nullopt, later);
    };
    // Lives outside the loops because each sheet is built on it and must not outlast it.
    AccountSignIn signIn(std::make_shared<MemorySecretStore>(), true);
    test::inEachLanguageAndLook([&](bool arabic, QNLook look, const QString& suffix) {
        for (const QString& state : {QStringLiteral("plain"), QStringLiteral("tavio"), QStringLiteral("waiting"),
                 QStringLiteral("signed-in"), QStringLiteral("failed")}) {
            // Only the "tavio" state gets an account reply; the others are asked and hear nothing.
            // It is set before the sheet is shown, since the view asks on being shown.
            status = state == QStringLiteral("tavio")
                ? std::optional<QJsonObject>(QJsonObject {{"ok", true}, {"signedIn", true}, {"email", "ana@example.org"}, {"name", "Ana Reyes"}})
                : std::nullopt;
            auto* sheet = new QuenorSignInSheet(signIn);
            sheet->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
            QN::setLook(sheet, look);
            // The cast holds because the factory above makes a QNSignIn.
            auto* view = qobject_cast<QNSignIn*>(sheet->pane());
            ASSERT_NE(view, nullptr);
            sheet->show();
            // Lets the status request finish first, so a late reply cannot change the view after
            // one of the states below has been set.
            test::settle(50);
            if (state == QStringLiteral("waiting"))
                view->waiting(true);
            else if (state == QStringLiteral("signed-in"))
                view->signedIn(QStringLiteral("ana@example.org"));
            else if (state == QStringLiteral("failed"))
                view->failed(VaultL::t(QStringLiteral("The sign-in page could not be opened."),
                    QStringLiteral("تعذّر فتح صفحة تسجيل الدخول.")));
            test::checkedPicture(sheet, QStringLiteral("sign-in-") + state + suffix);
            // Each state starts from a new sheet, so no text or button from the previous state
            // shows up in the next picture.
            delete sheet;
        }
    });
    // The factory is process-wide, so it is emptied again for tests that follow.
    QuenorSignInSheet::makePane() = {};
}
