// The Computer Trash place, the Trash card and the two sheets, drawn offscreen over a controller
// that does no backup work: what they list and say in each state, and pictures of them in both
// languages and looks.
#include "app/views/WrapLabel.h"
#include "design/controls/QNButton.h"
#include "design/controls/QNChip.h"
#include "design/display/QNOrbLoader.h"
#include "design/display/QNWrapLabel.h"
#include "design/messages/QNAlert.h"
#include "design/messages/QNToast.h"
#include "design/surfaces/QNSurface.h"
#include "design/tokens/QNLook.h"
#include "design/windows/OffScreen.h"
#include "platform/Clock.h"
#include "platform/SharedSettings.h"
#include "platform/apps/FileManager.h"
#include "support/English.h"
#include "support/Pictures.h"
#include "text/QNLanguage.h"
#include "text/VaultL.h"
#include "text/VaultTime.h"
#include "trash/control/TrashBackupControl.h"
#include "trash/control/VaultLockGate.h"
#include "trash/services/LiveConditions.h"
#include "trash/views/FolderAccessSheet.h"
#include "trash/views/TrashAskSheet.h"
#include "trash/views/TrashCard.h"
#include "trash/views/TrashPlaceView.h"
#include "trash/views/TrashRowDelegate.h"
#include "trash/views/TrashRows.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QEnterEvent>
#include <gtest/gtest.h>
#include <memory>

using Phase = TrashBackup::Phase;

namespace {

// In seconds, the unit of the times used here, so `now - 3 * day` is three days before the tests'
// fixed moment.
constexpr double day = 86400;

using test::picture;
using test::settle;

// Builds the entry a finished backup would leave, without making one. A `folder` of nullopt stands
// for an item whose original place isn't known, which the rows, tips and search must all cope
// with.
VaultEntry backup(
    const QString& title, std::optional<QString> folder, double trashedAt, qint64 size = 48000, bool isFolder = false)
{
    VaultEntry e;
    // A fresh random id on each call, so two entries with the same title stay distinct. A test
    // that wants to find an entry again has to keep the one it made.
    e.id = QUuid::createUuid();
    e.space = TrashBackupControl::space;
    // The entry's own time and size differ from those in its record: with the default size the
    // entry has 52096 bytes and the file 48000, and the entry was made a minute after the item was
    // trashed.
    e.created = trashedAt + 60;
    e.size = size + 4096;
    // A folder is kept as an archive: "Holiday photos" gets the file name "Holiday photos.zip",
    // while the title and the trash details keep the bare name.
    e.record = VaultRecord(VaultRecord::Kind::file, title, QList<VaultRecord::Field> {}, {},
        VaultRecord::FileInfo {isFolder ? title + QStringLiteral(".zip") : title, size});
    // `folder` is moved from here, so nothing after this line may read it.
    e.record.trash = VaultRecord::TrashInfo {title, std::move(folder), trashedAt, isFolder, QString(64, '0')};
    return e;
}

// A controller that never backs anything up: its state is set by the test.
struct Still {
    // The hooks capture `this`, so a Still has to stay where it was made for as long as its
    // controller lives.
    Still()
    {
        TrashBackupControl::Hooks hooks;
        hooks.defaults = [this]() -> SettingsStore& { return settings; };
        // Only paths are handed out; none of the three folders is created. The access test relies
        // on that: with no Trash folder inside, the nearest one that exists is `dir` itself.
        hooks.config = [this] {
            return TrashBackup::Config {dir.filePath("Trash"), dir.filePath("support"), dir.filePath("work")};
        };
        // With this answer a test can switch backing up on with `set(true)` and still have only
        // the states it passes to `showState`.
        hooks.allowed = [] { return false; };
        controller = std::make_unique<TrashBackupControl>(hooks);
    }
    QTemporaryDir dir;
    MemorySettingsStore settings;
    // Declared last so that it is destroyed first, while the settings and the folder its hooks
    // refer to still exist.
    std::unique_ptr<TrashBackupControl> controller;
};

// A window's worth of ground in the look's background colour, holding one view.
struct Host {
    // The layout gives `view` to the window, which deletes it, so the view must come from `new`.
    // Make the Still before the Host: the view refers to its controller and has to go first.
    Host(QWidget* view, QSize size, bool arabic, QNLook look)
    {
        window.setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        QN::setLook(&window, look);
        // A copy of the palette taken after the look is set, with only the Window colour replaced;
        // the other roles stay as they were.
        QPalette ground = window.palette();
        ground.setColor(QPalette::Window, QN::background().resolve(look));
        window.setPalette(ground);
        window.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->addWidget(view);
        window.resize(size);
        window.show();
        // Lets the pending show and layout events run, so that row rectangles and pictures are
        // taken at the final size.
        settle();
    }
    QWidget window;
};

// A fixed local time, so ages, days left and the dates in pictures don't depend on when the tests
// run.
const double now = VaultTime::fromDateTime(QDateTime(QDate(2026, 12, 16), QTime(14, 30)));

// Five rows, newest first, and tests rely on their positions: `rows[1]` is the folder and
// `rows[3]` has no known original place. Against the 90 days each backup is kept, the ages of 84
// and 89 days fall in the last week, where the days left are shown as a warning, and 40 days does
// not. Only the first two titles change with the language.
QList<VaultEntry> sample(bool arabic)
{
    const QString home = QDir::homePath();
    return {backup(arabic ? QStringLiteral("تقرير الربع.pdf") : QStringLiteral("Quarterly report.pdf"),
                home + "/Documents/Work", now - 2 * 3600, 2400000),
        backup(arabic ? QStringLiteral("صور العطلة") : QStringLiteral("Holiday photos"), home + "/Pictures",
            now - 3 * day, 182000000, true),
        backup(QStringLiteral("invoice-2026-11.pdf"), home + "/Downloads", now - 40 * day, 310000),
        backup(QStringLiteral("old-notes.txt"), std::nullopt, now - 84 * day, 1200),
        backup(QStringLiteral("draft.odt"), QStringLiteral("/media/usb/Projects/Long folder name/that goes on"),
            now - 89 * day, 96000)};
}

// 10 GB allowed less 3.2 GB used leaves the 6.8 GB free that the usage line states. The Trash's
// 185 MB is not taken off a second time.
VaultUsage usage()
{
    VaultUsage u;
    u.used = 3200000000;
    u.macTrash = 185000000;
    u.allowance = 10000000000;
    return u;
}

} // namespace

using test::English;

using TrashRowWords = English;
using TrashPlace = English;
using TrashCardTest = English;
using TrashSheets = English;

TEST_F(TrashRowWords, SearchSortAndWords)
{
    // Two nearly equal titles, one with a folder and one without, and two entries with the same
    // time. The list below is deliberately out of time order.
    VaultEntry photos = backup("Photos.zip", "/Users/x/Desktop", 100);
    VaultEntry plain = backup("Photos", std::nullopt, 300);
    VaultEntry sameA = backup("a", std::nullopt, 200);
    VaultEntry sameB = backup("b", std::nullopt, 200);
    const QList<VaultEntry> all {photos, sameA, plain, sameB};

    // The query is split at spaces, case is ignored, and each word must be found in the name or
    // the folder. Both "Photos" entries match the first word, but only the one in Desktop has
    // "desk".
    const QList<VaultEntry> found = TrashRows::kept(all, "  photos DESK ");
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].id, photos.id);
    QStringList order;
    // An empty query keeps everything and still sorts: 300, then the two at 200 as they came, then
    // 100. Without a stable sort "a" and "b" could swap.
    for (const VaultEntry& e : TrashRows::kept(all, {}))
        order << e.record.title;
    EXPECT_EQ(order, QStringList({"Photos", "a", "b", "Photos.zip"})) << "newest first; equal times keep their order";

    struct Case {
        std::optional<QString> folder;
        QString text;
    };
    // The home folder is shortened to "~" only at a whole path step. `home + "er/x"` begins with
    // the same letters but is another folder, so a bare prefix test would wrongly turn it into
    // "~er/x".
    const QString home = QDir::homePath();
    for (const Case& c :
        {Case {std::nullopt, "Original folder unknown: Put Back uses Downloads"}, Case {home + "/Desktop", "~/Desktop"},
            Case {home, "~"}, Case {home + "er/x", home + "er/x"}, Case {"/media/usb", "/media/usb"}})
        EXPECT_EQ(TrashRows::folderText(c.folder, home), c.text);
    EXPECT_EQ(TrashRows::putBackTip(std::nullopt), "Put back in Downloads");

    // The warning starts at 7 days and includes it; 8 is the first count without one. One day
    // takes the singular, zero the plural.
    for (const auto& [days, text, warn] : {std::tuple {1, "1 day left", true}, std::tuple {8, "8 days left", false},
             std::tuple {7, "7 days left", true}, std::tuple {0, "0 days left", true}}) {
        EXPECT_EQ(TrashRows::daysText(days), text);
        EXPECT_EQ(TrashRows::daysWarn(days), warn) << days;
    }
    // Never below nothing, whatever the age.
    EXPECT_EQ(TrashBackup::daysLeft(backup("old", std::nullopt, 0), 90, 200 * day), 0);

    VaultUsage u = usage();
    EXPECT_EQ(TrashRows::usageLine(u, 1),
        "185 MB in 1 backup · counts within your plan, 6.8 GB free · each kept 90 days, then cleared");
    // Without a limit there is no free space to state, so "no limit" replaces both the plan and
    // the free part.
    u.macTrashUnlimited = true;
    EXPECT_EQ(TrashRows::usageLine(u, 3), "185 MB in 3 backups · no limit · each kept 90 days, then cleared");
    VaultL::setArabicForTesting(true);
    // Arabic has a dual form, so two backups are written as words with no digit; one day left is
    // spelled out in the same way.
    EXPECT_TRUE(TrashRows::usageLine(u, 2).contains(QStringLiteral("نسختين احتياطيتين")));
    EXPECT_EQ(TrashRows::daysText(1), QStringLiteral("بقي يوم واحد"));
}

TEST_F(TrashPlace, ListsTheNewestFourHundredAndSearchesTheRest)
{
    Still still;
    QList<VaultEntry> many;
    // One more than the 400 listed. Times rise with the number, so "file 400.txt" is the newest
    // and comes first, and "file 0.txt" is the one left out.
    for (int i = 0; i < 401; ++i)
        many.append(backup(QStringLiteral("file %1.txt").arg(i), "/home/x/Desktop", 1000 + i));
    TrashPlaceView view(
        *still.controller,
        [&] {
            // `many` is captured by reference and handed over when the view asks for its backups,
            // which `reload()` makes it do.
            return TrashPlaceView::Backups {many, usage()};
        },
        TestClock {now});
    view.resize(1100, 700);
    view.reload();
    ASSERT_EQ(view.listed().size(), 400);
    EXPECT_EQ(view.listed().first().record.title, "file 400.txt");
    EXPECT_EQ(view.moreLine(), "The newest 400 of 401 are listed. Search to find any other.");
    EXPECT_EQ(view.list()->model()->rowCount(), 401) << "the line is the last row";
    EXPECT_FALSE(view.empty()->isVisibleTo(&view));
    // A reader hears what the row's icon shows.
    EXPECT_TRUE(view.list()->model()->index(0, 0).data(Qt::AccessibleTextRole).toString().startsWith("file 400.txt, file, "));

    // Every word anywhere in the name or folder.
    view.search()->setText("99.txt DESKTOP");
    // The search acts as soon as the text changes, with no `reload()`. "99.txt" is the end of four
    // names, and "DESKTOP" matches the folder that all the entries share.
    EXPECT_EQ(view.listed().size(), 4); // 99, 199, 299, 399
    EXPECT_TRUE(view.moreLine().isEmpty());
    // Four matches are below the limit, so there is no "more" line and the row count equals the
    // backups listed.
    EXPECT_EQ(view.list()->model()->rowCount(), 4);
    view.search()->setText("nothing like it");
    EXPECT_TRUE(view.listed().isEmpty());
    EXPECT_TRUE(view.empty()->isVisibleTo(&view));
}

// After the first `reload()` the view is told nothing directly: each later change goes to the
// controller, and the view has to pick it up from there.
TEST_F(TrashPlace, StatusNoticeAndButtonsFollowTheController)
{
    Still still;
    TrashBackupControl& controller = *still.controller;
    TrashPlaceView view(
        controller, [] { return TrashPlaceView::Backups {}; }, TestClock {now});
    view.resize(1100, 700);
    // The view must be shown because this test asks `isVisible()`, which is false for children of
    // a hidden window. Tests that leave the view hidden use `isVisibleTo()` instead.
    view.show();
    view.reload();
    // Undecided: no notice, and Back up now may be pressed.
    EXPECT_FALSE(view.notice()->isVisible());
    EXPECT_TRUE(view.nowButton()->isEnabled());
    EXPECT_EQ(view.status()->text(), TrashBackupControl::offLine());

    // An explicit no differs from not having decided: only now does the notice appear and Back up
    // now become disabled.
    controller.set(false);
    EXPECT_TRUE(view.notice()->isVisible());
    EXPECT_EQ(view.noticeWords()->text(), "Backing up this computer's Trash is off.");
    EXPECT_EQ(view.noticeButton()->title(), "Turn on");
    EXPECT_FALSE(view.nowButton()->isEnabled());
    // The notice has one button whose action depends on the state. Here it switches backing up on;
    // in the needs-access state further down the same button opens the folder.
    view.noticeButton()->click();
    EXPECT_EQ(controller.isOn(), true);
    EXPECT_FALSE(view.notice()->isVisible());

    // The status gives the totals of the run, 3 items and 5 MB, and not what remains after the one
    // already done.
    controller.showState(Phase::working(3, 5000000, 1), std::nullopt);
    EXPECT_TRUE(view.loader()->isVisible());
    EXPECT_FALSE(view.nowButton()->isEnabled());
    EXPECT_EQ(view.status()->text(), "Backing up 3 items from your Trash · 5 MB");

    controller.showState(Phase::needsAccess(), std::nullopt);
    EXPECT_FALSE(view.loader()->isVisible());
    EXPECT_TRUE(view.notice()->isVisible());
    EXPECT_EQ(view.noticeButton()->title(), "Open the Trash folder");
    QString shown;
    // Catches the folder instead of starting a real file manager. The replacement refers to a
    // local variable and is not tied to this view, so it is taken out again right after the click.
    FileManager::setOpenerForTesting([&](const QString& folder) { shown = folder; });
    view.noticeButton()->click();
    FileManager::setOpenerForTesting({});
    // The items folder is not there: the nearest folder above that opens.
    EXPECT_EQ(shown, still.dir.path());
}

TEST_F(TrashPlace, ARowsButtonsActAndWaitForTheirAnswer)
{
    Still still;
    const QList<VaultEntry> rows = sample(false);
    // Allocated with `new` because the Host below takes ownership of it.
    auto* place = new TrashPlaceView(
        *still.controller,
        [&] {
            return TrashPlaceView::Backups {rows, usage()};
        },
        TestClock {now});
    Host host(place, {1100, 600}, false, QNLook::dark);
    TrashPlaceView& view = *place;
    view.reload();
    // The rows need their layout before `visualRect` gives a usable rectangle for the press.
    settle();
    QListView* list = view.list();
    // In the viewport's coordinates, which the mouse events below need as well. The delegate works
    // out each button's place from this rectangle and the layout direction.
    const QRect first = list->visualRect(list->model()->index(0, 0));
    auto* delegate = qobject_cast<TrashRowDelegate*>(list->itemDelegate());
    ASSERT_TRUE(delegate);
    // Locked (no session): the put back fails and says so; the row is usable again.
    const QPoint press = TrashRowDelegate::partRect(TrashRowDelegate::Part::putBack, first, Qt::LeftToRight).center();
    // The buttons are parts painted by the delegate, not widgets, so there is nothing to call
    // `click()` on. A press and a release at the same point are sent to the viewport, where an
    // item view receives its mouse events.
    QMouseEvent down(QEvent::MouseButtonPress, press, list->viewport()->mapToGlobal(press), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QMouseEvent up(QEvent::MouseButtonRelease, press, list->viewport()->mapToGlobal(press), Qt::LeftButton,
        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &down);
    QApplication::sendEvent(list->viewport(), &up);
    // Sending the events returns at once, but the refusal may come later; the wait gives it time
    // to arrive before the busy mark is checked.
    settle(100);
    EXPECT_FALSE(view.isBusy(rows[0].id));
    EXPECT_EQ(
        delegate->tip(rows[3], TrashRowDelegate::Part::folder), "Where it was isn't known, so Put Back uses Downloads");
    EXPECT_EQ(delegate->tip(rows[3], TrashRowDelegate::Part::putBack), "Put back in Downloads");
    EXPECT_EQ(delegate->tip(rows[1], TrashRowDelegate::Part::icon), "A folder");

    // The same actions from the context menu (and the menu key) of a row.
    Q_EMIT list->customContextMenuRequested(first.center());
    // The menu can be found here only because it opens without blocking: one that ran its own
    // event loop would hold up the signal above until it was closed.
    auto* menu = view.findChild<QMenu*>();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0]->text(), "Put back in its original folder");
    menu->close();

    // Delete Now asks first; no answer, no deletion.
    view.act(rows[0].id, TrashPlaceView::Action::deleteNow);
    settle();
    // Looked up from the host's window rather than from the view, since the alert belongs to the
    // window as a whole.
    auto* alert = host.window.findChild<QNAlertDialog*>();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Delete this backup now?");
    alert->answer(0);
    // Gives the alert's answer time to reach the view, which must then release the row.
    settle();
    EXPECT_FALSE(view.isBusy(rows[0].id));
}

TEST_F(TrashCardTest, ProgressNoticesComeAtMostTwiceASecondWithTheNewest)
{
    Still still;
    TestClock clock {now, 100};
    // The clock has to be in the hooks before the controller is built, so this test makes its own
    // controller and borrows only the settings from `still`.
    TrashBackupControl::Hooks hooks;
    hooks.defaults = [&]() -> SettingsStore& { return still.settings; };
    hooks.allowed = [] { return false; };
    hooks.clock = clock;
    TrashBackupControl controller(hooks);
    int notices = 0;
    QObject::connect(&controller, &TrashBackupControl::changed, [&] { ++notices; });
    // A change of phase is announced at once; only progress within a phase is held back.
    controller.showState(Phase::working(2, 100, 0), std::nullopt);
    EXPECT_EQ(notices, 1);
    TrashProgress progress = TrashProgress::begin(2, 100, std::nullopt, now);
    // A tenth of a second after the first notice, so both updates below fall inside the same half
    // second and share one later notice.
    clock.advance(0.1);
    progress.doneBytes = 10;
    controller.progressChanged(progress);
    progress.doneBytes = 60;
    controller.progressChanged(progress);
    EXPECT_EQ(notices, 1) << "waits for the rest of the half second";
    // Real waiting time, longer than the 0.4 seconds that remain, so that the delayed notice can
    // fire.
    settle(600);
    EXPECT_EQ(notices, 2) << "one trailing notice";
    // Holding back notices loses no data: the controller has the newest figures, and both updates
    // were added to the speed samples.
    EXPECT_EQ(controller.progress()->doneBytes, 60);
    // A new run (another start) drops the speed samples of the last.
    EXPECT_EQ(controller.rate().samples.size(), 2);
    // A different start time is what marks another run. Mixing its samples with the old ones would
    // make the bytes drop from 60 to 0 and spoil the speed.
    progress.started += 10;
    progress.doneBytes = 0;
    // A full second is past the half-second limit, so the next update is announced immediately and
    // needs no `settle`.
    clock.advance(1);
    controller.progressChanged(progress);
    EXPECT_EQ(notices, 3);
    EXPECT_EQ(controller.rate().samples.size(), 1);
}

// The dashboard's Trash card is one of its lift cards: it rises under the pointer, and its edge
// brightens too.
TEST_F(TrashCardTest, RisesUnderThePointer)
{
    Still still;
    TrashCard card(*still.controller, TestClock {now});
    card.resize(300, 140);
    card.show();
    // Sent straight to the card, so the result doesn't depend on where the real pointer is. The
    // event is handled before `sendEvent` returns, so the state can be read at once.
    QEnterEvent in(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&card, &in);
    EXPECT_TRUE(card.isLifted());
    QEvent out(QEvent::Leave);
    QCoreApplication::sendEvent(&card, &out);
    EXPECT_FALSE(card.isLifted());
}

TEST_F(TrashCardTest, LinesAndButtonsByPhase)
{
    Still still;
    TrashBackupControl& controller = *still.controller;
    // Nobody has switched backing up on and no run has ended, so the dashboard has no reason to
    // show the card.
    EXPECT_FALSE(TrashCard::isWanted(controller));
    TrashCard card(controller, TestClock {now});

    TrashModel::Report skipped;
    // Skipped items are counted in the line, whatever the mix of reasons. With nothing removed,
    // the line mentions neither emptying nor freed space.
    skipped.skipped = {{"a", TrashModel::tooBigReason}, {"b", TrashModel::noRoomReason}};
    EXPECT_EQ(TrashCard::finishedLine(skipped, std::nullopt), "Your Trash is backed up · 2 skipped");
    TrashModel::Report removed;
    removed.removed = {"a"};
    removed.freed = 10;
    // The freed amount passed in takes precedence over the report's own: 3000000 gives "3 MB",
    // although the report says 10 bytes.
    EXPECT_EQ(TrashCard::finishedLine(removed, 3000000), "Your Trash is backed up and emptied · 3 MB freed");

    controller.showState(Phase::finished(removed), std::nullopt);
    EXPECT_TRUE(TrashCard::isWanted(controller)) << "a run just ended, though switched off";
    EXPECT_FALSE(card.nowButton()->isVisibleTo(&card));

    // 2 of 8 million bytes and 1 of 4 items both come to the 25% expected below.
    TrashProgress progress = TrashProgress::begin(4, 8000000, std::nullopt, now - 60);
    progress.doneItems = 1;
    progress.doneBytes = 2000000;
    progress.current = "Holiday photos";
    TrashRate rate;
    // Two samples only 10 seconds apart. Under 30 seconds the card gives no estimate and says it
    // is still working out the time left.
    rate.add(0, now - 10);
    rate.add(2000000, now);
    controller.showState(Phase::working(4, 8000000, 1), progress, rate);
    EXPECT_TRUE(card.detail()->isVisibleTo(&card));
    EXPECT_EQ(card.percent()->text(), "25%");
    EXPECT_EQ(card.freed()->text(), "Nothing emptied yet");
    EXPECT_EQ(card.current()->text(), "Now: Holiday photos");
    EXPECT_EQ(card.speed()->text(), "Working out the time left") << "under 30 seconds of samples";
    EXPECT_EQ(card.pauseButton()->title(), "Pause");

    // The hold is set in the controller as well as shown as a phase, and the button then offers
    // Resume. The figures stay, while the current item and the speed, which mean nothing during a
    // pause, go away.
    controller.pause();
    controller.showState(Phase::paused(TrashBackup::heldReason()), progress, rate);
    EXPECT_TRUE(card.detail()->isVisibleTo(&card));
    EXPECT_FALSE(card.current()->isVisibleTo(&card));
    EXPECT_TRUE(card.speed()->text().isEmpty());
    EXPECT_EQ(card.pauseButton()->title(), "Resume");
    // Clears the hold, so that the next pause is judged by its own reason alone.
    controller.resume();

    // A pause the user didn't ask for can't be ended by a button, so neither button is offered.
    // Without progress the detail is hidden too, and the reason itself becomes the state line.
    controller.showState(Phase::paused(TrashBackup::unreachableReason()), std::nullopt);
    EXPECT_FALSE(card.pauseButton()->isVisibleTo(&card));
    EXPECT_FALSE(card.nowButton()->isVisibleTo(&card));
    EXPECT_FALSE(card.detail()->isVisibleTo(&card));
    EXPECT_EQ(card.stateLabel()->text(), TrashBackup::unreachableReason());

    int opened = 0;
    card.onOpen = [&] { ++opened; };
    card.resize(700, 120);
    // The card opens on release, and only if the pointer is still within it. The second release at
    // x = -5 is like a press that was dragged off the card, so the count stays at 1.
    QMouseEvent inside(
        QEvent::MouseButtonRelease, QPointF(20, 20), QPointF(20, 20), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&card, &inside);
    QMouseEvent outside(
        QEvent::MouseButtonRelease, QPointF(-5, 20), QPointF(-5, 20), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&card, &outside);
    EXPECT_EQ(opened, 1);
}

TEST_F(TrashCardTest, ArabicWritesEveryFigureInArabicDigits)
{
    // As the application runs: Arabic texts shaped into Arabic-Indic digits.
    VaultL::setArabicForTesting(true);
    VaultL::setShape(&QNLanguage::digits);
    Still still;
    TrashBackupControl& controller = *still.controller;
    TrashCard card(controller, TestClock {now});
    // Collects the texts of visible labels that contain an ASCII digit; Arabic-Indic digits are
    // other characters and don't match. Returning the texts lets a failure show which label went
    // wrong.
    const auto western = [&card] {
        QStringList mixed;
        for (QLabel* label : card.findChildren<QLabel*>())
            if (label->isVisibleTo(&card) && label->text().contains(QRegularExpression(QStringLiteral("[0-9]"))))
                mixed << label->text();
        return mixed;
    };

    TrashProgress progress = TrashProgress::begin(1200, 9000000, std::nullopt, now - 600);
    progress.doneItems = 37;
    progress.doneBytes = 20;
    progress.current = QStringLiteral("صور العطلة");
    // Each case brings out a different set of wordings on the card, since a figure could miss the
    // shaping in just one of them. The first trickle is 20 bytes in 40 seconds, half a byte a
    // second.
    struct Case {
        const char* what;
        Phase phase;
        qint64 freed;
        std::vector<std::pair<double, qint64>> samples;
    } cases[] = {
        {"a trickle under a byte a second", Phase::working(1200, 9000000, 37), 0, {{now - 40, 0}, {now, 20}}},
        {"a megabyte a second, time left", Phase::working(1200, 9000000, 37), 1500000, {{now - 40, 0}, {now, 40000000}}},
        {"working out the time left", Phase::working(1, 0, 0), 0, {{now, 0}}},
        {"paused part way", Phase::paused(LiveConditions::batteryReason()), 2500, {}},
    };
    for (const Case& c : cases) {
        TrashRate rate;
        // The cases hold time first and bytes second, but `add` takes the bytes first, so the pair
        // is turned round here.
        for (const auto& [at, bytes] : c.samples)
            rate.add(bytes, at);
        progress.freed = c.freed;
        // Keeps the progress in step with the last speed sample; the paused case has no samples
        // and uses 20 bytes.
        progress.doneBytes = c.samples.empty() ? 20 : c.samples.back().second;
        controller.showState(c.phase, progress, rate);
        EXPECT_TRUE(western().isEmpty()) << c.what << ": " << western().join(" | ").toStdString();
    }
    // Half a byte a second rounds down to zero kilobytes, and that zero has to be an Arabic digit
    // too.
    EXPECT_EQ(TrashRate::speed(0.5), QStringLiteral("٠ ك.ب./s"));

    TrashModel::Report report;
    report.removed = {"a"};
    report.skipped = {{"b", TrashModel::changedReason}};
    controller.showState(Phase::finished(report), std::nullopt);
    EXPECT_TRUE(western().isEmpty()) << western().join(" | ").toStdString();
    // A total of zero bytes is still written as a figure, so it goes through the shaping as well.
    EXPECT_TRUE(TrashBackup::line(Phase::working(3, 0, 0)).endsWith(QStringLiteral("٠ ك.ب.")));

    // Both settings are global to the process; left in place, they would change the texts in tests
    // that run later.
    VaultL::setShape(nullptr);
    VaultL::setArabicForTesting(std::nullopt);
}

TEST_F(TrashSheets, AskRecordsTheChoiceAndAccessTellsHowToMendTheFolder)
{
    Still still;
    // The number is the free space. With it the sheet can say how much fits; with nullopt, further
    // down, it states only that backups count within the plan.
    auto ask = std::make_unique<TrashAskSheet>(*still.controller, qint64(4200000000));
    EXPECT_EQ(ask->planLine()->text(),
        "It counts within your plan: 4.2 GB free now. What doesn't fit stays in the Trash, and Rariv says so.");
    ask->declineButton()->click();
    // The sheet keeps no answer of its own: declining and accepting are both read back from the
    // controller.
    EXPECT_EQ(still.controller->isOn(), false);
    auto unknown = std::make_unique<TrashAskSheet>(*still.controller, std::nullopt);
    EXPECT_EQ(unknown->planLine()->text(), "It counts within your plan.");
    unknown->acceptButton()->click();
    EXPECT_EQ(still.controller->isOn(), true);

    // Nothing is created inside yet, so the nearest existing folder above `Trash/files` is this
    // one, and that is what the button has to open.
    QTemporaryDir home;
    const QString files = home.filePath("Trash/files");
    auto missing = std::make_unique<FolderAccessSheet>(files);
    EXPECT_FALSE(missing->showsAccess());
    EXPECT_EQ(missing->mainButton()->title(), "Open the Trash folder");
    QString shown;
    FileManager::setOpenerForTesting([&](const QString& folder) { shown = folder; });
    missing->mainButton()->click();
    FileManager::setOpenerForTesting({});
    EXPECT_EQ(shown, home.path());

    // The same path now exists, and a new sheet on it shows access: the chip is on but can't be
    // pressed, and there is no Not now button, so its accessor gives null.
    QDir().mkpath(files);
    auto readable = std::make_unique<FolderAccessSheet>(files);
    ASSERT_TRUE(readable->showsAccess());
    EXPECT_TRUE(readable->addedChip()->isOn());
    EXPECT_FALSE(readable->addedChip()->isEnabled());
    EXPECT_FALSE(readable->notNowButton());
    readable->dismiss();
}

TEST(TrashPictures, PlaceCardAndSheetsInBothLanguagesAndLooks)
{
    // Digits as the application shapes them in Arabic.
    VaultL::setShape(&QNLanguage::digits);
    // Runs once for each language and look. Each pass builds its own controller and views, so no
    // state carries over, and `suffix` keeps the picture names apart.
    test::inEachLanguageAndLook([](bool arabic, QNLook look, const QString& suffix) {
        Still still;
        TrashBackupControl& controller = *still.controller;
        // Switched on first, or the notice that backing up is off would appear in the pictures of
        // the place.
        controller.set(true);
        const QList<VaultEntry> rows = sample(arabic);
        // A separate copy that the view's callback reads by reference. Clearing it later and
        // calling `reload()` turns the same view into the empty place.
        QList<VaultEntry> shown = rows;
        auto* view = new TrashPlaceView(
            controller,
            [&] {
                VaultUsage u = usage();
                // Keeps the usage in agreement with the list: no backups, so no space taken by
                // them.
                if (shown.isEmpty())
                    u.macTrash = 0;
                return TrashPlaceView::Backups {shown, u};
            },
            TestClock {now});
        Host place(view, {1100, 620}, arabic, look);
        TrashModel::Report report;
        report.removed = {"a", "b"};
        report.freed = 184600000;
        controller.showState(Phase::finished(report), std::nullopt);
        view->reload();
        test::checkedPicture(&place.window, "trash-place" + suffix);

        shown.clear();
        controller.showState(Phase::idle(), std::nullopt);
        view->reload();
        test::checkedPicture(&place.window, "trash-place-empty" + suffix);

        controller.showState(Phase::needsAccess(), std::nullopt);
        test::checkedPicture(&place.window, "trash-place-access" + suffix);

        TrashProgress progress = TrashProgress::begin(6, 420000000, std::nullopt, now - 300);
        progress.doneItems = 2;
        progress.doneBytes = 160000000;
        progress.freed = 150000000;
        progress.current = arabic ? QStringLiteral("صور العطلة") : QStringLiteral("Holiday photos");
        TrashRate rate;
        // 160 MB in 120 seconds is about 1.33 MB a second. The 260 MB left then take some 195
        // seconds, which gives "1.3 MB/s" and "About 3 min left" below. Two minutes of samples are
        // also enough for an estimate to be shown.
        rate.add(0, now - 120);
        rate.add(160000000, now);
        auto* card = new TrashCard(controller, TestClock {now});
        Host cardHost(card, {820, 210}, arabic, look);
        controller.showState(Phase::working(6, 420000000, 2), progress, rate);
        EXPECT_EQ(card->speed()->text(), arabic ? QStringLiteral("١٫٣ م.ب./s، بقيت ٣ دقيقة تقريباً")
                                                : QStringLiteral("1.3 MB/s · About 3 min left"));
        test::checkedPicture(&cardHost.window, "trash-card-working" + suffix);
        controller.showState(Phase::paused(LiveConditions::batteryReason()), progress, rate);
        test::checkedPicture(&cardHost.window, "trash-card-paused" + suffix);
        // The progress is marked as ended along with the phase, so the two agree in the last
        // picture of the card.
        progress.finished = true;
        controller.showState(Phase::finished(report), progress);
        test::checkedPicture(&cardHost.window, "trash-card-finished" + suffix);

        // 0 is the question whether to back up, 1 the access sheet for a folder that doesn't
        // exist, and 2 the same sheet once the folder can be read.
        for (int which = 0; which < 3; ++which) {
            QTemporaryDir home;
            if (which == 2)
                QDir().mkpath(home.filePath("files"));
            Sheet* sheet = which == 0 ? static_cast<Sheet*>(new TrashAskSheet(controller, qint64(6800000000)))
                                      : new FolderAccessSheet(home.filePath("files"));
            // The sheets are not placed in a Host, so each needs its own direction and look, set
            // before it is presented.
            sheet->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
            QN::setLook(sheet, look);
            // Turned on only around `present` and off again before `show`, so the setting doesn't
            // reach other windows. The qualified call runs Sheet's own `present`, even if a
            // subclass has another.
            OffScreen::setOn(true);
            sheet->Sheet::present(nullptr);
            OffScreen::setOn(false);
            sheet->show();
            const QString name = which == 0 ? "trash-ask" : which == 1 ? "trash-access" : "trash-access-readable";
            if (which == 1)
                picture(sheet, name + suffix);
            else
                test::checkedPicture(sheet, name + suffix);
            sheet->dismiss();
        }
    });
    // The shaping is global, so it is removed once all the pictures are done.
    VaultL::setShape(nullptr);
}
