// The window itself and the Account page, against the real test store.
#include "SettingsFixture.h"
#include "settings/QuenorSignInSheet.h"

#include "design/controls/QNRow.h"
#include "design/controls/QNSettingRow.h"

#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QKeyEvent>
#include <QUrlQuery>

using namespace settingstest;
using Section = SettingsWindow::Section;

namespace {

// Drives the settings window through its accessors and checks which page and row it shows, how the
// Account page signs out and in, when the sign-in sheet closes, what a language choice stores and
// that a short page does not scroll. Each test makes a Language and then a Fixture, and settings
// windows come from f.open(). The last section and the site-icon switch are static on
// SettingsWindow and outlive one window, so the first test sets both again at its end. Sign-in
// needs no browser: the opened address is captured and a return link built from its state goes to
// handle().
int visiblePages(SettingsWindow* sheet)
{
    int n = 0;
    // isVisibleTo(sheet) asks whether the page would show if the sheet did, so the count holds
    // even for a window that is not on screen.
    for (const Section s : SettingsWindow::allSections())
        n += sheet->page(s)->isVisibleTo(sheet) ? 1 : 0;
    return n;
}

// Titles come in the order of allSections(). Two titles would mean that the earlier row stayed
// highlighted when the page changed.
QStringList selectedRows(SettingsWindow* sheet)
{
    QStringList titles;
    for (const Section s : SettingsWindow::allSections())
        if (sheet->row(s)->isSelected())
            titles << SettingsWindow::title(s);
    return titles;
}

// What the maker's site sends back once the person signed in there.
QUrl returnLink(Fixture& f, const QList<QUrl>& opened, const QString& email)
{
    // last() needs at least one captured address, so a sign-in must have been started before this
    // is called. The list is not cleared between two sign-ins, and the newest address is the one
    // whose state is wanted.
    const QString state = QUrlQuery(opened.last()).queryItemValue(QStringLiteral("state"));
    // The email goes into the JSON as it stands, so it must not hold a quotation mark or a
    // backslash.
    const QString token
        = f.store.post(QStringLiteral("/test/account"), QStringLiteral(R"({"email":"%1"})").arg(email).toUtf8())
              .json()
              .value(QStringLiteral("token"))
              .toString();
    QUrl link(QStringLiteral("quenor-vault://signed-in"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("token"), token);
    query.addQueryItem(QStringLiteral("email"), email);
    query.addQueryItem(QStringLiteral("state"), state);
    query.addQueryItem(QStringLiteral("quiet"), QStringLiteral("1"));
    link.setQuery(query);
    return link;
}

} // namespace

TEST(SettingsWindow, SectionsGeometryAndTheLastSectionShown)
{
    Language english;
    Fixture f;
    // 4 is the last valid number. 5 and -1 give no section at all; they are not moved to the
    // nearest one.
    EXPECT_EQ(SettingsWindow::section(4), Section::apps);
    EXPECT_EQ(SettingsWindow::section(5), std::nullopt);
    EXPECT_EQ(SettingsWindow::section(-1), std::nullopt);
    EXPECT_EQ(SettingsWindow::windowWidth(), 872);

    // Both are set before the window opens: open() without a section takes the stored one, and the
    // switch has to start on for the click below to turn it off.
    SettingsWindow::setLastSection(Section::account);
    SettingsWindow::setSiteIconsOn(true);
    SettingsWindow* sheet = f.open();
    EXPECT_EQ(sheet->width(), 872);
    EXPECT_EQ(sheet->page(Section::security)->width(), 560);
    EXPECT_EQ(sheet->shown(), Section::account);
    EXPECT_EQ(visiblePages(sheet), 1);
    EXPECT_EQ(selectedRows(sheet), QStringList {QStringLiteral("Account")});
    EXPECT_EQ(sheet->row(Section::security)->toolTip(),
        QStringLiteral("Fingerprint and PIN unlock, Travel Mode, website icons and your Emergency Kit"));

    // A row click shows its page; a row naming no section changes nothing.
    QWidget* securityPage = sheet->page(Section::security);
    sheet->pick(sheet->row(Section::security));
    EXPECT_EQ(sheet->shown(), Section::security);
    QNRow stray(QStringLiteral("key"), QStringLiteral("Stray"), std::nullopt, std::nullopt, std::nullopt);
    // The row carries 9, past the last valid number 4, so the page picked before has to stay.
    stray.setProperty("section", 9);
    sheet->pick(&stray);
    EXPECT_EQ(sheet->shown(), Section::security);
    EXPECT_EQ(visiblePages(sheet), 1);
    EXPECT_EQ(selectedRows(sheet), QStringList {QStringLiteral("Security")});

    // Switching pages rebuilds nothing: a changed switch stays as it was turned.
    sheet->iconsSwitch()->click();
    // Read while the window is still open, so the click itself must have stored the value.
    EXPECT_FALSE(SettingsWindow::siteIconsOn());
    sheet->show(Section::account);
    sheet->show(Section::security);
    EXPECT_EQ(sheet->page(Section::security), securityPage);
    EXPECT_FALSE(sheet->iconsSwitch()->isChecked());

    // The next window opens where the last one was left, and at a section when asked.
    EXPECT_EQ(f.open()->shown(), Section::security);
    EXPECT_EQ(f.open(Section::codes)->shown(), Section::codes);
    // Opening at a named section counts as leaving the window there: the stored section went from
    // security to codes, so this plain open lands on codes.
    EXPECT_EQ(f.open()->shown(), Section::codes);
    SettingsWindow::setLastSection(Section::account);
    SettingsWindow::setSiteIconsOn(true);
}

TEST(SettingsWindow, AccountPageSignsOutAndSignsIn)
{
    Language english;
    Fixture f;
    QList<QUrl> opened;
    // The address a sign-in would open lands in this list, where returnLink() looks for the state.
    f.signIn.setOpenLink([&opened](const QUrl& url) { opened << url; });
    f.signIn.signIn();
    // The order is fixed: signIn() opens the address, returnLink() reads its state, handle()
    // finishes with the link. The rest of the test needs ana signed in, so a failure stops here.
    ASSERT_TRUE(f.signIn.handle(returnLink(f, opened, QStringLiteral("ana@example.org")), true));

    SettingsWindow::setLastSection(Section::account);
    SettingsWindow* sheet = f.open();
    QWidget* account = sheet->page(Section::account);
    EXPECT_TRUE(account->findChild<QNButton*>(QStringLiteral("signOut")));
    bool named = false;
    for (QLabel* label : account->findChildren<QLabel*>())
        named |= label->text() == QStringLiteral("Signed in as ana@example.org");
    EXPECT_TRUE(named);
    // The safety words of the open vault: four, set apart by middle dots.
    auto* words = account->findChild<QLabel*>(QStringLiteral("safetyWords"));
    ASSERT_TRUE(words);
    // The split expects two blanks on each side of the dot. With other spacing the text would stay
    // in one piece and differ from the list of words.
    EXPECT_EQ(words->text().split(QStringLiteral("  ·  ")), f.session->account()->safetyWords());
    EXPECT_EQ(f.session->account()->safetyWords().size(), 4);

    // Read before signOut(), so that a flow which ends at once still counts as new.
    int before = f.settled;
    sheet->signOut();
    ASSERT_TRUE(f.flowEnds(before));
    EXPECT_FALSE(f.signIn.isSignedIn());
    // Signing out ends the Quenor sign-in alone; the vault stays unlocked.
    EXPECT_TRUE(f.session->isUnlocked());

    // Signed out: the card offers the sign-in sheet, which confirms a finished sign-in and closes.
    sheet = f.open();
    auto* signInButton = sheet->page(Section::account)->findChild<QNButton*>(QStringLiteral("signInWithQuenor"));
    ASSERT_TRUE(signInButton);
    QWidget mainWindow;
    sheet->setOwner(&mainWindow);
    signInButton->click();
    // A QPointer turns null when the sheet is deleted, which is how the last wait sees that it
    // closed.
    QPointer<QuenorSignInSheet> signInSheet = qobject_cast<QuenorSignInSheet*>(OffScreen::lastSheet());
    ASSERT_TRUE(signInSheet);
    auto* pane = qobject_cast<BrowserSignInPane*>(signInSheet->pane());
    ASSERT_TRUE(pane);
    pane->findChild<QNButton*>(QStringLiteral("signInMain"))->click();
    EXPECT_EQ(pane->status(), QStringLiteral("Finish signing in in your browser. This window updates by itself."));
    // The link goes to f.signIn and not to the pane, so the pane has to follow by itself. It names
    // bo first and the sheet goes afterwards, hence the two waits in this order; the pane is not
    // read after the second.
    ASSERT_TRUE(f.signIn.handle(returnLink(f, opened, QStringLiteral("bo@example.org")), true));
    EXPECT_TRUE(waitFor([&] { return pane->status().contains(QStringLiteral("bo@example.org")); }, 3000));
    EXPECT_TRUE(waitFor([&] { return signInSheet.isNull(); }, 5000));
}

TEST(SettingsWindow, SignInSheetClosesOnEscapeAlone)
{
    Language english;
    Fixture f;
    auto* sheet = new QuenorSignInSheet(f.signIn);
    QPointer<QuenorSignInSheet> alive(sheet);
    QKeyEvent withCtrl(QEvent::KeyPress, Qt::Key_Escape, Qt::ControlModifier);
    QApplication::sendEvent(sheet, &withCtrl);
    // Lets the event loop run, so that a deletion put off until later would have happened before
    // the check.
    settle();
    EXPECT_TRUE(alive);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(sheet, &escape);
    EXPECT_TRUE(waitFor([&] { return alive.isNull(); }, 2000));
}

TEST(SettingsWindow, LanguageStoredAndReopeningOffered)
{
    Language english;
    Fixture f;
    SettingsWindow* sheet = f.open(Section::account);
    QComboBox* popUp = sheet->languagePopUp();
    ASSERT_EQ(popUp->count(), 3);
    // Index 0 is where a fresh store starts; below, 1 stores English and 2 stores Arabic.
    EXPECT_EQ(popUp->currentIndex(), 0);

    // English while running in English: stored, nothing asked.
    QWidget* before = OffScreen::lastSheet();
    popUp->setCurrentIndex(1);
    sheet->languageChanged(popUp);
    EXPECT_EQ(QNLanguage::choice(), QNLanguage::Choice::en);
    EXPECT_EQ(OffScreen::lastSheet(), before);

    // Arabic: asked in English; "Later" keeps things, "Open again" relaunches.
    popUp->setCurrentIndex(2);
    sheet->languageChanged(popUp);
    QNAlertDialog* ask = f.alert({});
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->title(), QStringLiteral("Open Rariv again in Arabic?"));
    // The second button is "Later": Arabic is stored all the same, and only the relaunch is left
    // out.
    ask->answer(QNAlertDialog::firstButton + 1);
    settle();
    EXPECT_EQ(f.relaunches, 0);
    EXPECT_EQ(QNLanguage::choice(), QNLanguage::Choice::ar);
    // The pop-up still stands on Arabic while the program runs in English, so the same choice asks
    // again. The first button then takes the relaunch count from 0 to 1.
    sheet->languageChanged(popUp);
    f.alert({})->answer(QNAlertDialog::firstButton);
    settle();
    EXPECT_EQ(f.relaunches, 1);
}

// The tallest page is taller than the window may grow on this screen (in Arabic by far): it
// scrolls, but the short Account page does not scroll for it, in either language.
TEST(SettingsWindow, AShortPageNeverScrollsForALongOne)
{
    for (const bool arabic : {true, false}) {
        // Made anew in each round, so the window is built in the language under test.
        Language language(arabic);
        Fixture f;
        SettingsWindow* sheet = f.open(Section::account);
        sheet->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        // The tall page is shown and left again first, so a height kept from it would turn up as a
        // scroll range on the short one.
        sheet->show(Section::security);
        sheet->show(Section::account);
        test::settle(60);
        QScrollBar* bar = nullptr;
        // The window may hold several scroll areas; the one wanted has the Account page somewhere
        // inside its content.
        for (QScrollArea* area : sheet->findChildren<QScrollArea*>())
            if (area->widget() && area->widget()->isAncestorOf(sheet->page(Section::account)))
                bar = area->verticalScrollBar();
        ASSERT_TRUE(bar);
        // A maximum of 0 means that the content fits and there is nowhere to scroll to.
        EXPECT_EQ(bar->maximum(), 0) << (arabic ? "ar" : "en") << ": the Account page scrolls";
        test::ViewCheck check;
        check.arabic = arabic;
        check.latin << f.session->account()->safetyWords(); // words of any language, set apart
        test::checkedPicture(sheet, QStringLiteral("settings-account-short") + (arabic ? QStringLiteral("-ar") : QStringLiteral("-en")), check);
    }
}
