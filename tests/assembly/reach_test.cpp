// Features reached the way a person reaches them in the application as main() puts it together:
// the real install sequence, the real launch of the main window, the slots as the folders fill them.
#include "Assembled.h"
#include "support/Folders.h"

#include "app/launch/AppConfig.h"
#include "app/launch/AppDelegate.h"
#include "app/launch/AppLinksHost.h"
#include "app/main/MainSeams.h"
#include "app/session/SessionFixture.h"
#include "app/session/VaultSession.h"
#include "app/unlock/PresenceCheck.h"
#include "bridge/BridgeLaunch.h"
#include "core/logins/VaultSmartList.h"
#include "text/VaultTime.h"
#include "design/messages/QNAlert.h"
#include "design/controls/QNChip.h"
#include "design/windows/WindowPlacement.h"
#include "design/messages/QNToast.h"
#include "design/messages/Tooltips.h"
#include "detail/OpenedVault.h"
#include "detail/PeoplePicker.h"
#include "detail/ShareSheet.h"
#include "fill/engine/FillHelper.h"
#include "healthviews/CloseAccountsSheet.h"
#include "import/daily/DailyScan.h"
#include "import/sheets/NotesImportSheet.h"
#include "import/sheets/ActivityView.h"
#include "app/views/WrapLabel.h"
#include "app/main/Shelf.h"
#include "design/controls/QNButton.h"
#include "platform/WaitFor.h"
#include "platform/locking/LockWatcher.h"
#include "sharing/LinkSheet.h"
#include "wallet/BankImportSheet.h"
#include "wallet/CardReader.h"
#include "sharing/PasswordRelease.h"
#include "siblings/connect/ConnectSheet.h"
#include "support/Accounts.h"
#include "support/English.h"
#include "support/RunTask.h"
#include "window/MainView.h"
#include "window/VaultWindowController.h"
#include "window/WelcomeView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// The application as main() leaves it, launched once for the suite: the install sequence, then
// the delegate's launch with the real window, menu and tooltips. Steps that reach outside this
// process (the bridge's socket, the side-column app, the updater, the Trash watcher, the daily
// scan, hot keys) are not what these tests are about and stay still.
AppDelegate& launched()
{
    // A function-local static runs its lambda on the first call and hands back the same delegate
    // after that. The window, the shared session and the stored settings therefore carry over from
    // one test to the next, and a test that unlocks the vault has to lock it again.
    static AppDelegate* delegate = [] {
        return test::launchedQuietly();
    }();
    return *delegate;
}

// The base SetUp runs before the launch, so the window is first built with the base fixture's
// setting in place. There is no TearDown here: each test undoes its own changes to shared state.
struct Reach : test::English {
    void SetUp() override
    {
        test::English::SetUp();
        launched();
    }
};

// Every text shown in toasts over the window.
QStringList toastTexts(QWidget* window)
{
    // Cards are found by the object name toasts share, and their labels are read whether or not
    // they are visible. With no toast up, the list is empty.
    QStringList out;
    for (QWidget* card : window->findChildren<QWidget*>(QNToast::cardID()))
        for (QLabel* label : card->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                out << label->text();
    return out;
}

// Gives the first open sheet that is a T or derives from it, or null when there is none. The
// caller doesn't own it and should ask again after the event loop has run, since a dismissed sheet
// may be gone by then.
template <class T> T* openSheet()
{
    for (Sheet* sheet : Sheet::openSheets())
        if (auto* wanted = qobject_cast<T*>(sheet))
            return wanted;
    return nullptr;
}

} // namespace

TEST_F(Reach, EveryButtonOfTheMainWindowHasATooltipAndAName)
{
    QWidget* window = launched().mainWindow();
    ASSERT_TRUE(window);
    window->update();
    // Tooltips may be filled in after the launch, so the check polls for up to ten seconds; on
    // failure it prints what still lacks one.
    EXPECT_TRUE(test::waitFor([window] { return Tooltips::missing(window).isEmpty(); }, 10000))
        << Tooltips::missing(window).join(QLatin1Char('\n')).toStdString();
    // The door's buttons set no tooltip of their own: theirs come from what they say.
    int fromTitle = 0;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        // Buttons on pages that aren't showing are passed over; only what a person could point at
        // now is held to the rule.
        if (!button->isVisibleTo(window))
            continue;
        EXPECT_FALSE(button->toolTip().isEmpty());
        // A button with text can be named by that text. One with only an icon has nothing to fall
        // back on, so it must carry an accessible name.
        if (button->text().isEmpty()) {
            EXPECT_FALSE(button->accessibleName().isEmpty()) << button->toolTip().toStdString();
        }
        // The condition adds 1 when the tooltip equals the button's own text and 0 otherwise.
        // Requiring more than zero below also keeps the test from passing on a window where the
        // loop found no visible button.
        fromTitle += !button->text().isEmpty() && button->toolTip() == button->text();
    }
    EXPECT_GT(fromTitle, 0);
}

TEST_F(Reach, TheShareSheetsOneTimeLinkOpensTheLinkSheet)
{
    // This vault has a session of its own; the launched application only lends its window as the
    // sheet's parent.
    detailtest::OpenedVault vault(QStringLiteral("ada@example.org"));
    const VaultEntry mail = vault.add(test::titledLogin(QStringLiteral("Mail")));
    QWidget* window = launched().mainWindow();
    // The QPointer turns null if the sheet is deleted, so it never dangles while the tasks below
    // run the event loop.
    QPointer<ShareSheet> sheet = ShareSheet::present(mail, window, vault.session);
    sheet->picker()->field()->setText(QStringLiteral("nobody@example.org"));
    // The lookup has to finish before the selection is read, because its result is what moves the
    // choice to the one-time link.
    test::runTask(sheet->find());
    ASSERT_EQ(sheet->how()->selected(), ShareSheet::oneTimeLink) << "no account: the sheet steers to the link";
    test::runTask(sheet->go());
    LinkSheet* link = openSheet<LinkSheet>();
    ASSERT_TRUE(link) << "\"Make a one-time link\" opens the link sheet";
    // Comparing ids shows that the entry travelled from the share sheet to the link sheet, not
    // merely that some link sheet opened.
    EXPECT_EQ(link->entry().id, mail.id);
    link->dismiss();
}

TEST_F(Reach, ALoginUsedLatelyOrKeptIsNotListedAsUnused)
{
    // Taken once, so both entries get the same age: 2 * 365 * 86400 = 63,072,000 seconds, about
    // two years. Their fresh random ids match no use recorded by an earlier test or run.
    const double now = VaultTime::now();
    const auto old = [now](const QString& title) {
        VaultEntry e;
        e.id = QUuid::createUuid();
        e.space = QStringLiteral("vault");
        e.record = test::titledLogin(title);
        e.updated = now - 2 * 365 * 86400.0;
        return e;
    };
    const VaultEntry daily = old(QStringLiteral("Daily"));
    const VaultEntry forgotten = old(QStringLiteral("Forgotten"));
    const QList<VaultEntry> entries {daily, forgotten};
    // Reads the recorded uses anew on each call, so a use noted between two calls shows in the
    // second. An id without a record gives nullopt, which keeps "never used" apart from a use at
    // time 0.
    const auto unused = [&] {
        QStringList titles;
        const QHash<QUuid, double> uses = mainSeams().lastUses();
        const auto lastUsed = [&uses](const QUuid& id) -> std::optional<double> {
            return uses.contains(id) ? std::optional<double>(uses.value(id)) : std::nullopt;
        };
        // The uses below are recorded after `now` was taken. Judging from a minute later keeps
        // them in the past: one noted 2 seconds after `now` is 58 seconds old here, not in the
        // future.
        for (const VaultEntry& e : VaultSmartList::notUsed().members(entries, lastUsed, {}, now + 60))
            titles << e.record.title;
        return titles;
    };
    // The starting point: without both titles here, their absence later would prove nothing.
    ASSERT_EQ(unused(), (QStringList {QStringLiteral("Daily"), QStringLiteral("Forgotten")}));

    // Signed in through the browser: the bridge records the use.
    PasswordSaving(BridgeLaunch::browserHooks()).noteUsed(daily);
    // Only the entry whose id was noted drops out; the other keeps its place.
    EXPECT_EQ(unused(), QStringList {QStringLiteral("Forgotten")});
    // "Keep" in the close-accounts sheet counts as a use as well.
    CloseAccountsSheet::seams().noteUsed(forgotten);
    EXPECT_TRUE(unused().isEmpty());
}

TEST_F(Reach, AllowInTheSetupGuideTurnsFillingOn)
{
    detailtest::OpenedVault vault(QStringLiteral("fay@example.org"));
    // Stored as off first, so the final check can't pass on a value left from before.
    AppConfig::defaults().setValue(FillHelper::onKey, false);
    // A copy of the application's seams with one answer replaced; the rest of the set-up command
    // runs as it does in the application.
    MainSeams seams = mainSeams();
    // The desktop's answer: assistive technologies are on.
    seams.assistiveOn = [](std::function<void(bool)> answer) { answer(true); };
    MainView view(vault.session, seams);
    // The replaced seam answers within the call, so the stored setting can be read straight after
    // without waiting for a desktop.
    view.runSetup(MainSeams::SetupCommand::allowFilling);
    EXPECT_TRUE(FillHelper::flag(AppConfig::defaults().value(FillHelper::onKey)));
}

TEST_F(Reach, TheSessionsWarningShowsOverTheMainWindow)
{
    QWidget* window = launched().mainWindow();
    const QString text = QStringLiteral("This computer was removed from your Rariv on another device.");
    // Calls the live hook directly, the one the application's session is given, so no device has
    // to be removed to see where the warning lands.
    VaultSession::liveHooks().warn(text);
    EXPECT_TRUE(test::waitFor([&] { return toastTexts(window).contains(text); }))
        << toastTexts(window).join(QLatin1Char('|')).toStdString();
}

TEST_F(Reach, AConnectRequestThatArrivedWhileLockedIsAnsweredOnceTheVaultOpens)
{
    test::TestStore store;
    AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--server"), store.url().toString()});
    // The request only waits if the shared session is locked when it arrives. An earlier test that
    // left the vault open would make the rest meaningless, so the test stops here.
    ASSERT_FALSE(VaultSession::shared().isUnlocked());
    auto* controller = dynamic_cast<VaultWindowController*>(launched().controller());
    ASSERT_TRUE(controller && controller->welcome());

    AppShell::links().handle(QUrl(QStringLiteral("quenor-vault://connect?app=pellan&reply=quenor-pellan&key="
                                                 "3q2+7w3q2+7w3q2+7w3q2+7w3q2+7w3q2+7w3q2+7w0=&nonce=abc")));
    ASSERT_EQ(AppShell::links().waitingConnects().size(), 1) << "locked: the request waits";
    // Nothing may open over the door while the vault is locked.
    EXPECT_FALSE(openSheet<ConnectSheet>());

    // The person unlocks at the door; after the first load the request is answered.
    controller->welcome()->onOpen(sessiontest::signUp(store, QStringLiteral("hal@example.org")));
    EXPECT_TRUE(test::waitFor([] { return openSheet<ConnectSheet>() != nullptr; }, 60000));
    // The request must leave the queue when it is answered; one still listed would be waiting at
    // the next unlock too.
    EXPECT_TRUE(AppShell::links().waitingConnects().isEmpty());

    for (Sheet* sheet : Sheet::openSheets())
        sheet->dismiss();
    VaultSession::shared().lock();
    // Later tests assert that the door is there as they begin, so this one waits until the window
    // has gone back to it.
    EXPECT_TRUE(test::waitFor([controller] { return controller->welcome() != nullptr; }));
    AppConfig::setArgumentsForTesting(std::nullopt);
}

TEST_F(Reach, ZoomingTheMainWindowFillsTheFreePartOfItsScreen)
{
    QWidget* window = launched().mainWindow();
    // From a frame the window keeps, whatever ran before: fitted to the free area as a move of the
    // person's would fit it, and settled.
    WindowPlacement::refit(window, QStringLiteral("vault"));
    test::settle(100);
    // Both frames are read before zooming: `before` is where the second zoom must return to,
    // `free` is where the first must arrive.
    const QRectF before = WindowPlacement::windowFrame(window);
    const QRectF free = WindowPlacement::zoomFrame(window, QStringLiteral("vault"));
    window->showMaximized();
    // The free area, as far as the window's minimum size lets it shrink.
    EXPECT_TRUE(test::waitFor([&] {
        // The corner must match exactly and the sizes within a pixel. The minimum height wins over
        // a smaller free area: with 700 free and a minimum of 760, a height of 760 is expected.
        const QRectF frame = WindowPlacement::windowFrame(window);
        return !(window->windowState() & Qt::WindowMaximized) && frame.topLeft() == free.topLeft()
            && qAbs(frame.height() - std::max(free.height(), qreal(window->minimumHeight()))) < 1
            && qAbs(frame.width() - std::max(free.width(), qreal(window->frameGeometry().width()))) < 1;
    })) << "a zoomed window fills the free area and is not maximised";
    // The same request now has to undo the zoom. It relies on the wait above having seen the
    // window zoomed and no longer in the maximised state.
    window->showMaximized();
    EXPECT_TRUE(test::waitFor([&] {
        return !(window->windowState() & Qt::WindowMaximized)
            && WindowPlacement::closeEnough(WindowPlacement::windowFrame(window), before);
    })) << "zooming again goes back";
}

TEST_F(Reach, TheOverviewShowsTheDailyScanAndLooksNowThroughIt)
{
    test::TestStore store;
    AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--server"), store.url().toString()});
    // Clears what earlier scans stored, so the card starts as on a computer that has not scanned
    // and offers "Look now".
    for (const QString& key : {DailyScan::lastKey, DailyScan::seenKey, DailyScan::filesAllowedKey, DailyScan::dailyKey})
        AppConfig::defaults().remove(key);
    auto* controller = dynamic_cast<VaultWindowController*>(launched().controller());
    ASSERT_TRUE(controller && controller->welcome());
    controller->welcome()->onOpen(sessiontest::signUp(store, QStringLiteral("ida@example.org")));
    ASSERT_TRUE(test::waitFor([controller] { return controller->main() != nullptr; }, 60000));
    // Something kept, so the overview shows its upkeep cards.
    VaultSession& session = VaultSession::shared();
    const VaultSpace space = test::runTask(session.space());
    test::runTask(space.save(test::titledLogin(QStringLiteral("Mail"))));
    // The entry was saved through the space; the refresh brings it into the session's snapshot
    // before the overview is chosen.
    test::runTask(session.refresh());
    controller->main()->choose(Shelf::fixed(Shelf::Case::overview));

    QWidget* window = launched().mainWindow();
    // Looks the card up on each call instead of keeping a pointer, since the overview may rebuild
    // its cards while the scan reports changes. Null means no visible card.
    const auto card = [window]() -> QWidget* {
        for (QWidget* found : window->findChildren<QWidget*>(QStringLiteral("upkeepScan")))
            if (found->isVisible())
                return found;
        return nullptr;
    };
    ASSERT_TRUE(test::waitFor([&] { return card() != nullptr; }, 30000));
    auto* look = card()->findChild<QNButton*>(QStringLiteral("scanButton"));
    ASSERT_TRUE(look);
    EXPECT_EQ(look->title(), QStringLiteral("Look now"));

    // Look now runs the application's scan, and the card follows it to its end.
    bool sawRunning = false;
    // Connected before the click, so the start isn't missed. The flag stays true once set, which
    // catches a scan too short for polling to see.
    const QMetaObject::Connection watch = QObject::connect(&DailyScan::shared(), &DailyScan::DailyScanChanged, window,
        [&] { sawRunning = sawRunning || DailyScan::shared().running(); });
    look->click();
    // Both halves are needed: "not running" alone is also true before the scan has begun.
    EXPECT_TRUE(test::waitFor([&] { return sawRunning && !DailyScan::shared().running(); }, 60000));
    // The lambda refers to a local of this test while the window outlives it, so the connection
    // has to go before the test returns.
    QObject::disconnect(watch);
    EXPECT_TRUE(DailyScan::shared().lastRun().has_value());
    EXPECT_TRUE(test::waitFor([&] {
        auto* button = card() ? card()->findChild<QNButton*>(QStringLiteral("scanButton")) : nullptr;
        return button && button->isEnabled();
    }));

    VaultSession::shared().lock();
    EXPECT_TRUE(test::waitFor([controller] { return controller->welcome() != nullptr; }));
    for (const QString& key : {DailyScan::lastKey, DailyScan::seenKey, DailyScan::filesAllowedKey})
        AppConfig::defaults().remove(key);
    AppConfig::setArgumentsForTesting(std::nullopt);
}

TEST_F(Reach, TheScanLinkOpensTheNotesSheetAndScansAtOnceWhereTheNotesLinkOnlyOpensIt)
{
    test::TestStore store;
    AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--server"), store.url().toString()});
    auto* controller = dynamic_cast<VaultWindowController*>(launched().controller());
    ASSERT_TRUE(controller && controller->welcome());
    controller->welcome()->onOpen(sessiontest::signUp(store, QStringLiteral("kit@example.org")));
    ASSERT_TRUE(test::waitFor([controller] { return controller->main() != nullptr; }, 60000));
    // Gives an empty text while no sheet is open or its summary is hidden, so it can be polled
    // from the moment the link is handled.
    const auto summary = [] {
        NotesImportSheet* sheet = openSheet<NotesImportSheet>();
        return sheet && sheet->summary()->isVisible() ? sheet->summary()->text() : QString();
    };

    AppShell::links().handle(QUrl(QStringLiteral("quenor-vault://notes")));
    // Read without waiting: with the vault open, the link opens its sheet within the call.
    ASSERT_TRUE(openSheet<NotesImportSheet>());
    EXPECT_FALSE(openSheet<NotesImportSheet>()->activity()->isVisible()) << "notes: no scan until asked";
    openSheet<NotesImportSheet>()->dismiss();
    // The first sheet must be gone before the next link, or the lookup could find it and take it
    // for the one the scan link opened.
    ASSERT_TRUE(test::waitFor([] { return openSheet<NotesImportSheet>() == nullptr; }));

    AppShell::links().handle(QUrl(QStringLiteral("quenor-vault://scan")));
    ASSERT_TRUE(openSheet<NotesImportSheet>());
    // The summary only gets this wording from a scan, and nothing here pressed a button to start
    // one.
    EXPECT_TRUE(test::waitFor([&] { return summary().contains(QStringLiteral("holding passwords or keys")); }, 60000))
        << summary().toStdString();

    for (Sheet* sheet : Sheet::openSheets())
        sheet->dismiss();
    VaultSession::shared().lock();
    EXPECT_TRUE(test::waitFor([controller] { return controller->welcome() != nullptr; }));
    AppConfig::defaults().remove(DailyScan::filesAllowedKey);
    AppConfig::setArgumentsForTesting(std::nullopt);
}

TEST_F(Reach, TheReaderHelperStartsWithTheBankImportAndEndsWhenTheVaultLocks)
{
    test::TestStore store;
    AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--server"), store.url().toString()});
    // The helper the build made; the application finds its own beside itself.
    CardReader::setHelper(test::built(QStringLiteral("rariv-reader")));
    // Ends a helper left from before, so that finding one running below is the bank sheet's doing.
    CardReader::stop();
    auto* controller = dynamic_cast<VaultWindowController*>(launched().controller());
    ASSERT_TRUE(controller && controller->welcome());
    controller->welcome()->onOpen(sessiontest::signUp(store, QStringLiteral("jo@example.org")));
    ASSERT_TRUE(test::waitFor([controller] { return controller->main() != nullptr; }, 60000));

    // New ▸ Bank account: the sheet opens and the helper loads its models meanwhile.
    controller->main()->addOfKind(VaultRecord::Kind::bank);
    ASSERT_TRUE(openSheet<BankImportSheet>());
    // Checks only that the process has started, not that its models are loaded, so no wait is
    // needed.
    EXPECT_TRUE(CardReader::running());

    for (Sheet* sheet : Sheet::openSheets())
        sheet->dismiss();
    VaultSession::shared().lock();
    // Checked straight after the call: the helper must have ended by the time lock() returns, not
    // when the door appears.
    EXPECT_FALSE(CardReader::running());
    EXPECT_TRUE(test::waitFor([controller] { return controller->welcome() != nullptr; }));
    CardReader::setHelper({});
    AppConfig::setArgumentsForTesting(std::nullopt);
}
