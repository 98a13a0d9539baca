// The bridge's two sheets, built off screen over a store and a log of the test's own, and the drive
// sign-in offer after a refused drive token.
#include "BridgeFixture.h"

#include "app/main/MainViewHost.h"
#include "bridge/route/DriveOffer.h"
#include "bridge/sheets/ActivityLogSheet.h"
#include "bridge/sheets/QuenorAppsSheet.h"
#include "design/controls/QNButton.h"
#include "design/messages/QNAlert.h"
#include "design/windows/OffScreen.h"
#include "support/Pictures.h"
#include "support/RunTask.h"
#include "text/VaultTime.h"

#include <QCheckBox>
#include <QLabel>

namespace {

using namespace bridgetest;

// Stands in for the main window. It ignores selecting and searching and keeps just the latest undo
// offer, so that a test can read the message and run the undo when it wants to.
class UndoHost : public MainViewHost {
public:
    void select(const QUuid&) override {}
    void selectKey(const QString&) override {}
    void offerUndo(const QString& text, Undo undo) override
    {
        // The parameter undo hides the member of the same name, hence this-> on the next line. The
        // callable is moved, and a second offer would replace the first.
        message = text;
        this->undo = std::move(undo);
    }
    void choose(const Shelf&) override {}
    void startSearch(const QString&) override {}
    bool hasRows() const override { return true; }
    bool hasRow(const QUuid&) const override { return false; }

    QString message;
    Undo undo;
};

// What one app's row shows, copied out as plain values so that it can be compared after the sheet
// has changed. Empty texts and false mean that the sheet has no such row.
struct Row {
    QString state;
    QString button;
    bool statements = false;
    bool statementsEnabled = false;
};

// The sheet works on store, and store keeps its records in settings. Tests press the sheet's own
// buttons, then check both ends: the row as it is shown and the JSON as it is kept.
class AppsSheetTest : public ::testing::Test {
protected:
    void SetUp() override { OffScreen::setOn(true); }
    void TearDown() override { OffScreen::setOn(false); }

    // Without a main window the sheet has nowhere to offer an undo.
    QuenorAppsSheet* open(MainViewHost* main = nullptr) { return QuenorAppsSheet::openOver(&window, store, main); }
    // Null when no sheet was put up or when the last one is of another kind.
    static QuenorAppsSheet* shown() { return qobject_cast<QuenorAppsSheet*>(OffScreen::lastSheet()); }
    static Row row(QuenorAppsSheet* sheet, KnownCaller app)
    {
        // Rows are found by object name, which is the app's raw value, the same text that serves
        // as the key in the stored JSON.
        QWidget* view = sheet->findChild<QWidget*>(rawValue(app));
        if (!view)
            return {};
        auto* tick = view->findChild<QCheckBox*>(QStringLiteral("statements"));
        auto* button = view->findChild<QNButton*>();
        return {view->findChild<QLabel*>(QStringLiteral("state"))->text(), button->text(), tick->isChecked(),
            tick->isEnabled()};
    }
    // Unlike row(), this needs the app to have a row: the result of the first search is used
    // without a check.
    static QNButton* button(QuenorAppsSheet* sheet, KnownCaller app)
    {
        return sheet->findChild<QWidget*>(rawValue(app))->findChild<QNButton*>();
    }
    QString stored() const { return settings.value(VaultAlwaysAllow::key).toString(); }

    MemorySettingsStore settings;
    // Refers to settings, which has to be declared above it, as members are built in the order of
    // declaration.
    VaultAlwaysAllow store {settings};
    QWidget window;
};

TEST_F(AppsSheetTest, AnEmptyStoreReadsAllowedWithOneRowForBothGitTools)
{
    QuenorAppsSheet* sheet = open();
    EXPECT_EQ(sheet->sheetWidth(), 600);
    for (const KnownCaller app : QuenorAppsSheet::rowApps()) {
        // Nothing has been stored yet, so these are the defaults: allowed, with statements on.
        const Row r = row(sheet, app);
        EXPECT_EQ(r.state, QStringLiteral("always allowed"));
        EXPECT_EQ(r.button, QStringLiteral("Remove"));
        EXPECT_TRUE(r.statements && r.statementsEnabled);
    }
    EXPECT_EQ(QuenorAppsSheet::rowApps().size(), 7);
    // The git row speaks for the remote helper too, so the helper must not get a row of its own.
    EXPECT_FALSE(sheet->findChild<QWidget*>(rawValue(KnownCaller::gitRemote)));
}

TEST_F(AppsSheetTest, RemoveOffersAnUndoThatPutsBackExactlyWhatWasThere)
{
    store.turnOn(KnownCaller::git, 5000, false); // a record of its own; the remote helper has none
    // At this point one of the two git tools has a record and the other has none. A right undo
    // therefore has to put one record back and take the other away.
    const QString before = stored();
    UndoHost main;
    button(open(&main), KnownCaller::git)->click();
    // One press writes both git tools, and the old record is replaced whole: nothing from turnOn()
    // is left beside "removed".
    EXPECT_EQ(Json::parse(stored().toStdString())["com.quenor.git.quenor-git"], Json::parse(R"({"removed":true})"));
    EXPECT_EQ(Json::parse(stored().toStdString())["com.quenor.git.git-remote-quenor"], Json::parse(R"({"removed":true})"));
    EXPECT_EQ(main.message, QStringLiteral("Quenor Drisk asks again next time."));

    const Row off = row(open(), KnownCaller::git);
    EXPECT_EQ(off.state, QStringLiteral("asks each time"));
    EXPECT_EQ(off.button, QStringLiteral("Always allow"));
    // A row that asks each time can't have statements on, and its tick can't be set either.
    EXPECT_FALSE(off.statements || off.statementsEnabled);

    ASSERT_TRUE(main.undo);
    // The undo returns a task, and it has to run to its end before the store is read.
    test::runTask(main.undo());
    // Compared as parsed JSON, so spacing and the order of keys don't matter, but a leftover entry
    // for the remote helper would fail.
    EXPECT_EQ(Json::parse(stored().toStdString()), Json::parse(before.toStdString()));

    // On another window there is no undo bar to offer it in.
    UndoHost unused;
    // No main window is passed this time. The removal still has to take effect, only without an
    // offer to undo it.
    button(open(nullptr), KnownCaller::ostrim)->click();
    EXPECT_FALSE(store.isOn(KnownCaller::ostrim));
    EXPECT_TRUE(unused.message.isEmpty());
}

TEST_F(AppsSheetTest, AlwaysAllowShowsAFreshSheetAndStatementsSwitchOnItsOwn)
{
    // Apps are allowed by default, so one has to be removed first to get a row with "Always allow"
    // on it.
    store.remove(KnownCaller::pellan);
    QuenorAppsSheet* first = open();
    button(first, KnownCaller::pellan)->click();
    // The press puts up another sheet, so the new state has to be read from that one and not from
    // first.
    QuenorAppsSheet* fresh = shown();
    ASSERT_TRUE(fresh && fresh != first);
    const Row on = row(fresh, KnownCaller::pellan);
    EXPECT_EQ(on.state, QStringLiteral("always allowed"));
    EXPECT_TRUE(on.statements && on.statementsEnabled);

    // Unticking for an app without a record keeps it allowed and stores only the switch.
    fresh->findChild<QWidget*>(rawValue(KnownCaller::wembry))->findChild<QCheckBox*>()->setChecked(false);
    // No "removed" is written, so the app still counts as allowed. Being allowed and handing out
    // statements are two separate switches.
    EXPECT_EQ(Json::parse(stored().toStdString())["com.quenor.wembry"], Json::parse(R"({"statements":false})"));
    EXPECT_TRUE(store.isOn(KnownCaller::wembry));
    EXPECT_FALSE(store.statementsOn(KnownCaller::wembry));
    EXPECT_EQ(shown(), fresh); // the sheet stays
    fresh->toggleStatements(QStringLiteral("com.quenor.unknown"), false); // nothing happens
}

// Fixes the app's name, which these tests don't vary. A title of nullopt stands for a line that
// concerns no single item.
VaultActivity sheetLine(double when, const QString& what, std::optional<QString> title, const QString& how)
{
    return {when, QStringLiteral("Quenor Ostrim"), what, std::move(title), how};
}

TEST(ActivitySheet, TheNewestFortyLinesWithTheirTitlesAndHowInTheChosenLanguage)
{
    QList<VaultActivity> lines;
    // Newest first, as the sheet takes them: times run from 41000 down to 1000, which makes 41
    // lines, one more than the sheet shows.
    for (int i = 41; i >= 1; --i)
        lines.append(sheetLine(i * 1000.0, QStringLiteral("Line %1").arg(i), std::nullopt, QStringLiteral("Allowed once")));
    lines.first() = sheetLine(41000, QStringLiteral("Read a one-time code"), QStringLiteral("Bank"), QStringLiteral("Touch ID"));
    ActivityLogSheet sheet(lines);
    EXPECT_EQ(sheet.rows(), 40);
    const QList<QLabel*> whats = sheet.findChildren<QLabel*>(QStringLiteral("activityWhat"));
    ASSERT_EQ(whats.size(), 40);
    EXPECT_EQ(whats.first()->text(), QStringLiteral("Read a one-time code “Bank”"));
    EXPECT_EQ(whats.at(1)->text(), QStringLiteral("Line 40"));
    EXPECT_EQ(whats.last()->text(), QStringLiteral("Line 2"));
    // Titles are whatever the person typed, and as plain text a title with tags in it is shown as
    // it stands instead of being rendered.
    EXPECT_EQ(whats.first()->textFormat(), Qt::PlainText);

    // The override is shared by the whole test program. It has to be set before the sheet is
    // built, and taken back so that later tests get their usual language.
    VaultL::setArabicForTesting(true);
    ActivityLogSheet arabic(lines.mid(0, 2));
    const QList<QLabel*> hows = arabic.findChildren<QLabel*>(QStringLiteral("activityHow"));
    // A line kept in English stays one left-to-right piece, its quoted title in place.
    const QList<QLabel*> arabicWhats = arabic.findChildren<QLabel*>(QStringLiteral("activityWhat"));
    ASSERT_EQ(arabicWhats.size(), 2);
    EXPECT_EQ(arabicWhats.at(0)->text(), QStringLiteral("\u2068Read a one-time code “Bank”\u2069"));
    // The labels already hold their texts, so the language can go back before the remaining ones
    // are compared.
    VaultL::setArabicForTesting(std::nullopt);
    ASSERT_EQ(hows.size(), 2);
    // The how column is translated while the what column stays in English. A kept "Touch ID" is
    // shown with the Arabic for "password" here, not word for word.
    EXPECT_EQ(hows.at(0)->text(), QStringLiteral("كلمة المرور"));
    EXPECT_EQ(hows.at(1)->text(), QStringLiteral("مسموح مرة واحدة"));

    ActivityLogSheet empty({});
    EXPECT_EQ(empty.rows(), 0);
    bool nothingYet = false;
    // Goes by the text among all labels, so the test doesn't depend on where the sheet puts the
    // sentence.
    for (QLabel* label : empty.findChildren<QLabel*>())
        nothingYet = nothingYet || label->text() == QStringLiteral("Nothing yet.");
    EXPECT_TRUE(nothingYet);
}

TEST(SheetPictures, AppsAndActivity)
{
    MemorySettingsStore settings;
    VaultAlwaysAllow store(settings);
    // With this and the next line the picture shows three kinds of row: one that asks each time,
    // one allowed without statements, and the rest allowed with them.
    store.remove(KnownCaller::pellan);
    store.setStatements(KnownCaller::wembry, false);
    // The lines are dated back from the real time: a minute, an hour, three days and nine days
    // ago.
    const double now = VaultTime::fromDateTime(QDateTime::currentDateTime());
    const QList<VaultActivity> lines {
        sheetLine(now - 60, QStringLiteral("Read a one-time code"), QStringLiteral("Bank of the North"), QStringLiteral("Allowed once")),
        sheetLine(now - 3600, QStringLiteral("Shared with bob@example.org"), QStringLiteral("Door codes"),
            QStringLiteral("You chose Share")),
        sheetLine(now - 86400 * 3, QStringLiteral("Listed what's in your Rariv"), std::nullopt, QStringLiteral("Always allowed")),
        sheetLine(now - 86400 * 9, QStringLiteral("Changed Password in Rariv's own panel, after the password check"),
            QStringLiteral("Mail"), QStringLiteral("Touch ID")),
    };
    test::inEachLanguageAndLook([&](bool arabic, QNLook look, const QString& suffix) {
        // New sheets for each round, because each one is deleted after its picture.
        QList<std::pair<QString, Sheet*>> sheets {{QStringLiteral("quenor-apps"), new QuenorAppsSheet(store, nullptr, nullptr)},
            {QStringLiteral("activity"), new ActivityLogSheet(lines)}};
        for (const auto& [name, sheet] : sheets) {
            sheet->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
            QN::setLook(sheet, look);
            // Off-screen mode covers only present(). It is off again before show(), and fit()
            // comes last, when direction and look are settled.
            OffScreen::setOn(true);
            sheet->present(nullptr);
            OffScreen::setOn(false);
            sheet->show();
            sheet->fit();
            // The activity lines are kept in English and shown as they were kept.
            test::ViewCheck check;
            // The address is matched by \S+ and the title in curly quotes is optional, so both
            // "Listed what's in your Rariv" and a line ending in “Mail” pass as Latin text on an
            // Arabic page.
            check.latin << QStringLiteral("re:(Read a one-time code|Shared with \\S+|Listed what's in your Rariv|Changed Password in "
                                          "Rariv's own panel, after the password check)( \u201C[^\u201D]*\u201D)?");
            test::checkedPicture(sheet, name + suffix, check);
            delete sheet;
        }
    });
}

// Drive sign-ins that can sign in to Google and hold none.
std::shared_ptr<VaultDrives> noGoogleYet()
{
    // The client ID makes a Google sign-in possible and the new store holds no account, so a token
    // is refused because nobody is signed in and not because the provider isn't set up.
    DriveConfig config;
    config.apps[DriveProvider::google].clientID = QStringLiteral("google-client");
    return std::make_shared<VaultDrives>(config, std::make_shared<MemoryDriveStore>());
}

// A refusal travels from the bridge through the offerSignIn hook to DriveOffer::offer(), which
// puts a panel over window. Pressing its action ends in signInAndSay, which only notes the call
// here, so no browser is opened.
class DriveOfferTest : public BridgeTest {
protected:
    void SetUp() override
    {
        BridgeTest::SetUp();
        // A copy of the base's hooks, with two of them replaced and the rest kept, is handed back
        // through setHooks().
        LocalBridge::Hooks hooks = bridge->hooks();
        hooks.drives = noGoogleYet();
        hooks.offerSignIn = [this](DriveProvider provider, QString name) {
            // The member offer is read when a refusal comes, not when the hook is set. That is why
            // it can be filled in further down, and why a test can change it later.
            auto task = DriveOffer::offer(provider, std::move(name), offer);
            // Nobody waits for the task: the hook returns while the panel is still open, and the
            // outcome shows up in signIns.
            Q_UNUSED(task);
        };
        bridge->setHooks(hooks);
        offer.window = [this] { return &window; };
        offer.signInAndSay = [this](DriveProvider provider, QWidget* over) {
            signIns.append({rawValue(provider), over});
        };
        OffScreen::setOn(true);
    }
    void TearDown() override
    {
        OffScreen::setOn(false);
        BridgeTest::TearDown();
    }
    QNAlertDialog* waiting()
    {
        auto* shown = qobject_cast<QNAlertDialog*>(OffScreen::lastSheet());
        // An answered panel can still be the last sheet. Counting it as none lets a test tell a
        // new offer from the one before it.
        return shown && !shown->isAnswered() ? shown : nullptr;
    }

    DriveOffer::Hooks offer;
    QWidget window;
    QList<std::pair<QString, QWidget*>> signIns;
};

TEST_F(DriveOfferTest, ARefusedTokenOffersTheSignInAfterTheReply)
{
    caller.known = KnownCaller::ostrim;
    const Json refused = send(QStringLiteral("drive-token"), {QStringLiteral("google"), QStringLiteral("ada@example.org")});
    EXPECT_EQ(text(refused, "signIn"), "settings");
    // Built from the same error type the bridge uses, so the test checks which error it is and not
    // its wording.
    EXPECT_EQ(text(refused, "error"),
        DriveError(DriveError::Case::notSignedIn, DriveProvider::google).description().toStdString());
    // The offer comes after the reply, so the panel may not be there yet when send() returns.
    ASSERT_TRUE(test::waitFor([&] { return waiting() != nullptr; }));
    QNAlertDialog* panel = waiting();
    EXPECT_EQ(panel->title(), QStringLiteral("Sign in to Google Drive for Quenor Ostrim?"));
    EXPECT_EQ(panel->buttons().at(0)->text(), QStringLiteral("Sign in to Google Drive…"));
    // Escape means "Not now", the second button, and so can't start a sign-in.
    EXPECT_EQ(panel->buttonForKey(QKeySequence(Qt::Key_Escape)), panel->buttons().at(1));
    panel->answer(QNAlertDialog::firstButton + 1); // Not now
    // That nothing happens can't be waited for, so a short pause gives a wrong sign-in the time to
    // show itself.
    test::settle(50);
    EXPECT_TRUE(signIns.isEmpty());

    // Nothing remembers "Not now": the next refusal offers again, and the action starts the sign-in.
    send(QStringLiteral("drive-token"), {QStringLiteral("google")});
    ASSERT_TRUE(test::waitFor([&] { return waiting() != nullptr; }));
    waiting()->answer(QNAlertDialog::firstButton);
    // The sign-in follows the press through the task, so it is waited for as well.
    ASSERT_TRUE(test::waitFor([&] { return !signIns.isEmpty(); }));
    ASSERT_EQ(signIns.size(), 1);
    // The window from the hook is passed on, so the sign-in opens over the same window as the
    // panel.
    EXPECT_EQ(signIns.first(), (std::pair<QString, QWidget*> {QStringLiteral("google"), &window}));

    // Without a browser sign-in in this copy, there is nothing to offer.
    offer.signInAndSay = nullptr;
    // The person did nothing wrong here, and the refusal is the same as before. Only the missing
    // action keeps the panel away.
    send(QStringLiteral("drive-token"), {QStringLiteral("google")});
    test::settle(50);
    EXPECT_FALSE(waiting());
}

TEST_F(DriveOfferTest, UnderAllowAllTheRefusalGoesOutAndNothingIsOffered)
{
    // Copied before the old bridge is replaced, so the new one offers sign-ins through the same
    // hooks and silence can't come from a missing hook.
    const LocalBridge::Hooks hooks = bridge->hooks();
    bridge = std::make_unique<LocalBridge>(hooks);
    bridge->setAlwaysAllow(store.get());
    // A name of its own keeps the new bridge apart from the socket the first one used.
    socket += QStringLiteral("2");
    ASSERT_TRUE(bridge->listen(socket, true));
    EXPECT_EQ(text(send(QStringLiteral("drive-token"), {QStringLiteral("google")}), "signIn"), "settings");
    // Gives an unwanted panel time to appear before the test says there is none.
    test::settle(50);
    EXPECT_FALSE(waiting());
    EXPECT_TRUE(signIns.isEmpty());
}

TEST(DriveOfferPictures, ThePanel)
{
    test::inEachLanguageAndLook([&](bool arabic, QNLook look, const QString& suffix) {
        // Owned by the test and freed at the end of each round.
        std::unique_ptr<QNAlertDialog> panel(DriveOffer::make(DriveProvider::google, QStringLiteral("Quenor Ostrim")));
        panel->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        QN::setLook(panel.get(), look);
        panel->show();
        test::checkedPicture(panel.get(), QStringLiteral("drive-offer") + suffix);
    });
}

} // namespace
