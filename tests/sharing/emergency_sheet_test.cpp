// The emergency-access sheet between two account holders on the real store, and the vault it
// opens; the family sheet and the family mark.
#include "SharingFixture.h"
#include "design/display/DigitTiles.h"
#include "detail/PeoplePicker.h"
#include "sharing/EmergencySheet.h"
#include "sharing/Family.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

using namespace sharingtest;
using test::runTask;

namespace {

// Plays the emergency and family sheets between two signed-up people, ada and bob. There is one
// shared session, so the sides take turns: as() locks it, opens the other account and loads it,
// and a new sheet is then built on that state. A press starts work that ends later, so the tests
// wait for the sheet's texts before they read toasts or press on. What the other person really
// receives is asked of that person's own account, not of the sheet.
const QString adaEmail = QStringLiteral("ada@example.org");
const QString bobEmail = QStringLiteral("bob@example.org");

// The lookup runs on the given person's account, so it does not matter whom the shared session is
// open as.
VaultPerson find(const test::Signup& by, const QString& email)
{
    return runTask(by.account->findPerson(email));
}

// Asks the person's own account for incoming shares, so bob can be checked while the session is
// ada's. The match is by title alone, so items in one test need different titles.
bool sees(const test::Signup& who, const QString& title)
{
    for (const VaultEntry& e : runTask(who.account->shares()).incoming)
        if (e.record.title == title)
            return true;
    return false;
}

// make() runs once for each language and look, so every picture gets a sheet of its own and a
// sheet the test is still using is left alone.
void sheetPictures(const QString& name, const std::function<Sheet*()>& make)
{
    test::inEachLanguageAndLook([&](bool arabic, QNLook look, const QString& suffix) {
        Sheet* sheet = shown(make(), arabic, look);
        test::ViewCheck check;
        // The item's title stays in Latin letters in the Arabic pictures too.
        check.latin << QStringLiteral("Bank");
        test::checkedPicture(sheet, name + suffix, check);
        sheet->dismiss();
    });
    // Callers go on comparing English texts, so the language is put back before returning.
    VaultL::setArabicForTesting(false);
}

} // namespace

TEST_F(TwoVaults, EmergencyTrustAskSayNoAskAgainThenOpenCopyAndSave)
{
    const VaultSpace adaVault = vault(ada);
    runTask(adaVault.save(test::titledLogin(QStringLiteral("Bank"))));
    QTemporaryDir source;
    const QString will = source.filePath(QStringLiteral("will.txt"));
    QFile file(will);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("my last will");
    // Closed before saveFile() reads it by its path, so the buffered text is on disk.
    file.close();
    runTask(adaVault.saveFile(will));

    as(ada);
    auto* sheet = new EmergencySheet;
    EXPECT_TRUE(texts(sheet->mineList()).contains(QStringLiteral("Nobody yet.")));
    EXPECT_TRUE(texts(sheet->theirsList()).contains(QStringLiteral("Nobody has trusted you with their Rariv.")));
    // The choice opens on 7 days. Index 0, 1 day, is the one picked below, so a single clock step
    // of little more than a day is enough later.
    EXPECT_EQ(sheet->wait()->currentText(), QStringLiteral("after 7 days"));
    EXPECT_EQ(sheet->wait()->itemText(0), QStringLiteral("after 1 day"));

    // Text without an "@" is refused before anything is sent, and stays in the field.
    sheet->picker()->field()->setText(QStringLiteral("bob"));
    sheet->trustPressed();
    EXPECT_EQ(sheet->message()->text(), QStringLiteral("Enter the email of their Quenor Rariv."));
    EXPECT_EQ(sheet->picker()->field()->text(), QStringLiteral("bob"));

    // Blanks around the address are trimmed; the field empties at once.
    sheet->picker()->field()->setText(QStringLiteral("  bob@example.org\t"));
    sheet->wait()->setCurrentIndex(0);
    sheet->trustPressed();
    EXPECT_TRUE(sheet->picker()->field()->text().isEmpty());
    // The field is empty while the request still runs. The card and the toast come once it is
    // done, so everything read below depends on this wait.
    ASSERT_TRUE(waitFor([&] { return texts(sheet->mineList()).contains(bobEmail); }));
    const VaultPerson bobSeen = find(ada, bobEmail);
    const QStringList mine = texts(sheet->mineList());
    EXPECT_TRUE(mine.contains(QStringLiteral("Opens 1 day after they ask")));
    EXPECT_TRUE(mine.contains(QStringLiteral("Their safety words: ") + bobSeen.safetyWords().join(QLatin1Char(' '))));
    EXPECT_TRUE(toasts(sheet).contains(QStringLiteral("bob@example.org is trusted. They'll get an email saying so.")));
    sheet->dismiss();

    // Bob asks for access.
    as(bob);
    sheet = new EmergencySheet;
    // Gives the safety words to compare here, and is handed to the inherited sheets pictured at
    // the end.
    const VaultPerson adaSeen = find(bob, adaEmail);
    QStringList theirs = texts(sheet->theirsList());
    EXPECT_TRUE(theirs.contains(QStringLiteral("If you ever need it, ask. They have 1 day to say no.")));
    EXPECT_TRUE(theirs.contains(QStringLiteral("Their safety words: ") + adaSeen.safetyWords().join(QLatin1Char(' '))));
    QNButton* askFor = button(sheet->theirsList(), QStringLiteral("Ask for access"));
    ASSERT_TRUE(askFor);
    askFor->click();
    EXPECT_FALSE(askFor->isEnabled()); // a second press starts nothing while the first runs
    // The list may be filled anew from here on, so the button pointer is not used again after this
    // wait.
    ASSERT_TRUE(waitFor([&] { return anyContains(texts(sheet->theirsList()), QStringLiteral("You asked. It opens ")); }));
    EXPECT_TRUE(toasts(sheet).contains(QStringLiteral("Asked. ada@example.org has been told, and has 1 day to say no.")));
    sheet->dismiss();

    // Ada sees the highlighted ask and says no.
    as(ada);
    sheet = new EmergencySheet;
    EXPECT_TRUE(anyContains(texts(sheet->mineList()), QStringLiteral("Asked for your Rariv. It opens ")));
    // Taken while the ask is still waiting, since answering it changes the card. The pictures
    // build sheets of their own, and the one in hand is pressed next.
    sheetPictures(QStringLiteral("emergency-asked"), [] { return new EmergencySheet; });
    button(sheet->mineList(), QStringLiteral("Say no"))->click();
    ASSERT_TRUE(waitFor([&] { return texts(sheet->mineList()).contains(QStringLiteral("You said no. They can ask again.")); }));
    EXPECT_TRUE(toasts(sheet).contains(QStringLiteral("You said no. bob@example.org has been told.")));
    sheet->dismiss();

    // Bob asks again; a day later the vault opens for him.
    as(bob);
    sheet = new EmergencySheet;
    EXPECT_TRUE(texts(sheet->theirsList()).contains(QStringLiteral("They said no.")));
    button(sheet->theirsList(), QStringLiteral("Ask again"))->click();
    ASSERT_TRUE(waitFor([&] { return anyContains(texts(sheet->theirsList()), QStringLiteral("You asked.")); }));
    // Bob's second ask starts a new wait of 1 day, 86400 seconds. The clock moves 86460, which is
    // 60 past its end.
    advanceClock(day + 60);
    // The store's clock moved, and neither the session nor the sheet has heard of it: refresh()
    // loads the new state, then fill() builds the cards from it. The other way round the card
    // would still say that he asked.
    runTask(VaultSession::shared().refresh());
    sheet->fill();
    EXPECT_TRUE(texts(sheet->theirsList()).contains(QStringLiteral("You can open their Rariv.")));
    // Off-screen mode covers both the emergency sheet and the one its button opens. lastSheet()
    // can still be the emergency sheet for a while, so the wait looks for the type and not just
    // for a sheet.
    OffScreen::setOn(true);
    sheet->Sheet::present(nullptr);
    button(sheet->theirsList(), QStringLiteral("Open their Rariv"))->click();
    ASSERT_TRUE(waitFor([] { return qobject_cast<InheritedSheet*>(OffScreen::lastSheet()) != nullptr; }));
    OffScreen::setOn(false);
    auto* inherited = qobject_cast<InheritedSheet*>(OffScreen::lastSheet());
    QStringList titles;
    for (const VaultEntry& e : inherited->entries())
        titles << e.record.title;
    // The order matters below, where items are used by number: 0 is the login and 1 is the file.
    ASSERT_EQ(titles, (QStringList {QStringLiteral("Bank"), QStringLiteral("will.txt")}));
    EXPECT_TRUE(texts(inherited).contains(QStringLiteral("Save…")));

    // Copying takes the first secret value with text; saving restores the file beside any other.
    QGuiApplication::clipboard()->clear();
    runTask(inherited->use(0));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("pw-Bank"));
    QTemporaryDir target;
    // Answers the folder question without a dialog. The function holds a reference to the folder
    // of this test, so it has to be replaced before that folder goes.
    InheritedSheet::chooseFolder() = [&](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return target.path(); };
    runTask(inherited->use(1));
    // The same file is saved a second time into the same folder. Two files must be there
    // afterwards, one of them still named will.txt.
    runTask(inherited->use(1));
    // Naming no folder stands for a question that was cancelled, and this function refers to
    // nothing in the test.
    InheritedSheet::chooseFolder() = [](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    const QStringList saved = QDir(target.path()).entryList(QDir::Files);
    ASSERT_EQ(saved.size(), 2) << inherited->message()->text().toStdString();
    QFile back(target.filePath(QStringLiteral("will.txt")));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), QByteArray("my last will"));
    EXPECT_TRUE(toasts(inherited).contains(QStringLiteral("Saved to ") + QDir(target.path()).dirName() + QStringLiteral(".")));

    // A copy of the list, so each picture can build its own sheet without going through the asking
    // again.
    const QList<VaultEntry> entries = inherited->entries();
    sheetPictures(QStringLiteral("inherited"), [&] { return new InheritedSheet(entries, adaSeen); });
    inherited->dismiss();
}

TEST_F(TwoVaults, EmergencyRemoveAndUndoAndAStaleCard)
{
    // Set up on the account itself, before the session loads it. The 3 days must come back after
    // Undo, which shows that the wait was kept along with the person.
    runTask(ada.account->trust(find(ada, bobEmail), 3));
    as(ada);
    auto* sheet = new EmergencySheet;
    // Filling the list again may delete the button, and a QPointer then turns null instead of
    // dangling.
    QPointer<QNButton> remove = button(sheet->mineList(), QStringLiteral("Remove"));
    ASSERT_TRUE(remove);
    remove->click();
    // A value here means that the removal is done and can be undone; Undo has to empty it again.
    ASSERT_TRUE(waitFor([&] { return sheet->lastRemoved().has_value(); }));
    EXPECT_TRUE(texts(sheet->mineList()).contains(QStringLiteral("bob@example.org is no longer trusted.")));
    EXPECT_TRUE(texts(sheet->mineList()).contains(QStringLiteral("Nobody yet.")));
    EXPECT_TRUE(VaultSession::shared().snapshot().trustsMine.isEmpty());

    button(sheet->mineList(), QStringLiteral("Undo"))->click();
    ASSERT_TRUE(waitFor([&] { return texts(sheet->mineList()).contains(bobEmail); }));
    EXPECT_FALSE(sheet->lastRemoved());
    EXPECT_TRUE(texts(sheet->mineList()).contains(QStringLiteral("Opens 3 days after they ask")));
    EXPECT_TRUE(toasts(sheet).contains(QStringLiteral("bob@example.org is trusted again.")));

    // A card whose person a later refresh dropped does nothing.
    QPointer<QNButton> stale = button(sheet->mineList(), QStringLiteral("Remove"));
    // The change goes through the account and only the session is refreshed. fill() is not called,
    // so the old card is still there to press although the session no longer knows bob.
    runTask(ada.account->untrust(find(ada, bobEmail)));
    runTask(VaultSession::shared().refresh());
    stale->click();
    // There is no sign to wait for when nothing should happen, so the loop gets a fixed 200 ms
    // before the checks.
    test::settle(200);
    EXPECT_FALSE(sheet->lastRemoved());
    EXPECT_TRUE(sheet->message()->text().isEmpty());
    sheet->dismiss();
}

TEST_F(TwoVaults, FamilyAddRemoveUndoAndTheMark)
{
    const VaultSpace adaVault = vault(ada);
    // Three items for three cases: one marked for the family, one marked but in the Trash, and one
    // unmarked. Just the first is shared, which is why the card below counts 1.
    VaultRecord wifi = test::titledLogin(QStringLiteral("Home Wi-Fi"));
    wifi.family = true;
    runTask(adaVault.save(wifi));
    VaultRecord old = test::titledLogin(QStringLiteral("Old router"));
    old.family = true;
    runTask(adaVault.trash(runTask(adaVault.save(old))));
    const VaultEntry bank = runTask(adaVault.save(test::titledLogin(QStringLiteral("Bank"))));

    // With no vault open every change is refused and the list reads "family." alone.
    EXPECT_EQ(Family::key(), QStringLiteral("family."));
    // The fixture signs both people up without opening the session, so these refusals have to be
    // checked before as().
    EXPECT_EQ(test::errorOf(Family::add(bobEmail)).shown(), QStringLiteral("Your Rariv is locked."));
    EXPECT_EQ(test::errorOf(Family::set(bank, true)).shown(), QStringLiteral("Your Rariv is locked."));

    as(ada);
    EXPECT_EQ(Family::key(), QStringLiteral("family.ada@example.org"));
    auto* sheet = new FamilySheet;
    EXPECT_TRUE(texts(sheet->list()).contains(QStringLiteral("Nobody yet.")));
    sheet->picker()->field()->setText(QStringLiteral("bob"));
    runTask(sheet->addPressed());
    EXPECT_EQ(sheet->message()->text(), QStringLiteral("Enter the email of their Quenor Rariv."));

    sheet->picker()->field()->setText(QStringLiteral("  BOB@Example.org "));
    runTask(sheet->addPressed());
    ASSERT_EQ(Family::emails(), QStringList {bobEmail}) << sheet->message()->text().toStdString();
    EXPECT_TRUE(texts(sheet->list()).contains(QStringLiteral("Sees 1 shared item")));
    EXPECT_TRUE(sees(bob, QStringLiteral("Home Wi-Fi")));
    EXPECT_FALSE(sees(bob, QStringLiteral("Old router")));
    // The list comes back sorted and without duplicates: bob, bob, amy is read as amy, bob. This
    // changes the list alone, so bob is put back by himself and the sheet filled by hand before
    // its picture.
    Family::setEmails({bobEmail, bobEmail, QStringLiteral("amy@example.org")});
    EXPECT_EQ(Family::emails(), (QStringList {QStringLiteral("amy@example.org"), bobEmail}));
    Family::setEmails({bobEmail});
    sheet->fill();
    sheetPictures(QStringLiteral("family"), [] { return new FamilySheet; });

    // Removing asks nothing; Undo shares everything again.
    QPointer<QNButton> remove = button(sheet->list(), QStringLiteral("Remove"));
    remove->click();
    // The stored list and the sheet's text need not change at the same moment, so both are awaited
    // before the shares are looked at.
    ASSERT_TRUE(waitFor([&] { return Family::emails().isEmpty() && texts(sheet->list()).contains(QStringLiteral("bob@example.org left the family.")); }));
    EXPECT_FALSE(sees(bob, QStringLiteral("Home Wi-Fi")));
    button(sheet->list(), QStringLiteral("Undo"))->click();
    ASSERT_TRUE(waitFor([&] { return Family::emails() == QStringList {bobEmail}; }));
    // The strip may be deleted or merely hidden, and either counts as gone.
    ASSERT_TRUE(waitFor([&] { return !sheet->findChild<QWidget*>(QStringLiteral("undoStrip")) || !sheet->findChild<QWidget*>(QStringLiteral("undoStrip"))->isVisibleTo(sheet); }));
    EXPECT_TRUE(sees(bob, QStringLiteral("Home Wi-Fi")));
    sheet->dismiss();

    // Marking shares with every member; unmarking drops the key and the share.
    const VaultEntry marked = runTask(Family::set(bank, true));
    EXPECT_EQ(marked.record.family, std::optional<bool>(true));
    EXPECT_TRUE(sees(bob, QStringLiteral("Bank")));
    // Works from the entry the first call returned, which carries the mark; the one saved at the
    // start does not.
    const VaultEntry unmarked = runTask(Family::set(marked, false));
    // Unmarked means no value, not false, so the key must be missing from the JSON as well.
    EXPECT_FALSE(unmarked.record.family.has_value());
    EXPECT_FALSE(unmarked.record.toJson().contains("\"family\""));
    EXPECT_FALSE(sees(bob, QStringLiteral("Bank")));
}
