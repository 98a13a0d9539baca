// The detail actions and the share sheet against the real test store with two accounts: sharing
// both ways and stopping with Undo, an address without an account, the Trash and putting back,
// editing, restoring a file beside one of the same name, and the vault locked on the way.
#include "DetailFixture.h"
#include "EditorFixture.h"
#include "support/Accounts.h"
#include "design/controls/QNButton.h"
#include "app/views/WrapLabel.h"

#include "design/messages/QNToast.h"
#include "detail/ItemActions.h"
#include "detail/ItemEditor.h"
#include "detail/PeopleBook.h"
#include "detail/PeoplePicker.h"
#include "detail/ShareSheet.h"
#include "design/controls/QNChip.h"
#include "platform/apps/FileManager.h"

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

using namespace detailtest;
using editortest::Opened;

namespace {

// Every toast text on screen now: the cards in the window and the floating panel.
QStringList toasts(QWidget* window)
{
    QStringList out;
    QList<QWidget*> holders;
    // Cards are found by object name below the given window; with a null window only the floating
    // panel is looked at.
    if (window)
        for (QWidget* card : window->findChildren<QWidget*>(QNToast::cardID()))
            holders.append(card);
    if (Toast::current())
        holders.append(Toast::current());
    for (QWidget* holder : holders)
        for (QLabel* label : holder->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                out.append(label->text());
    return out;
}

// Compares whole label texts, not parts of them: "Put back" would not match a toast that reads
// "Put back.".
bool has(const QStringList& texts, const QString& text)
{
    return texts.contains(text);
}

// A second account holder on the same store.
struct Other {
    std::shared_ptr<VaultAccount> account;
    // Signs up in the store the test's own vault uses, which is what lets a share from one reach
    // the other.
    Other(const test::TestStore& store, const QString& email) : account(sessiontest::signUp(store, email)) {}
    // Asks the account again on each call and keeps nothing, so a test can compare the state
    // before and after a step without refreshing this side.
    VaultAccount::Shares shares() const { return test::runTask(account->shares()); }
    // Looks among the incoming shares only. A see-once share is listed under once instead and
    // gives false here.
    bool sees(const QUuid& id) const
    {
        for (const VaultEntry& e : shares().incoming)
            if (e.id == id)
                return true;
        return false;
    }
};

// The window sheets come down over.
QWidget* window()
{
    // Made on the first call and kept for the rest of the process, so the tests that open sheets
    // share one parent. A sheet that neither closes itself nor is deleted by its test would stay
    // on this window for the next one.
    static QWidget* w = [] {
        auto* made = new QWidget;
        made->resize(900, 700);
        made->show();
        return made;
    }();
    return w;
}

// True once the sheet object is destroyed, not merely hidden. The pointer is taken by reference to
// a QPointer, which turns null on deletion; a plain pointer would never show the change.
bool closes(const QPointer<ShareSheet>& sheet)
{
    // A sheet dismissed outside any event loop goes with the posted deletions.
    return test::waitFor([&sheet] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !sheet;
    });
}

// Runs the look-up to its end, so the sheet comes back either with a person set or with the
// message for an address without an account. Callers hold the result in a QPointer because a
// successful go() deletes the sheet.
ShareSheet* sheetFor(const VaultEntry& entry, VaultSession& session, const QString& address)
{
    ShareSheet* sheet = ShareSheet::present(entry, window(), session);
    sheet->picker()->field()->setText(address);
    test::runTask(sheet->find());
    return sheet;
}

struct Sharing : English {
    void TearDown() override
    {
        // The opener is a process-wide hook, and the restoring test gives it a lambda that refers
        // to a local list. Cleared here, it can't be called after that list is gone, even when an
        // assertion ends the test early.
        FileManager::setOpenerForTesting({});
        English::TearDown();
    }
};

} // namespace

// Takes one share through its whole life: made in the sheet, stopped through the pane's action,
// brought back with Undo, then offered again to a person who is now known. Bob's own account is
// asked after each step, so the result is judged from the receiving side.
TEST_F(Sharing, SeeAndFillThenStopWithUndoAndTheRowBetween)
{
    Opened vault(QStringLiteral("ada@example.org"));
    Other bob(vault.store, QStringLiteral("bob@example.org"));
    const VaultEntry mail = vault.add(test::titledLogin(QStringLiteral("Mail")));

    // The spaces around the address are part of the test: the person found must carry the trimmed
    // address.
    QPointer<ShareSheet> sheet = sheetFor(mail, *vault.session, QStringLiteral("  bob@example.org "));
    ASSERT_TRUE(sheet->person());
    EXPECT_EQ(sheet->person()->email, QStringLiteral("bob@example.org"));
    EXPECT_FALSE(sheet->nameField()->isHidden()) << "a first share asks for their name";
    QLabel* words = sheet->found()->findChild<QLabel*>(QStringLiteral("safetyWords"));
    ASSERT_TRUE(words);
    // The expected words come from Bob's account looking up his own address, so this holds only if
    // both accounts arrive at the same words for him.
    EXPECT_EQ(words->text(), test::runTask(bob.account->findPerson(QStringLiteral("bob@example.org"))).safetyWords().join(QStringLiteral("  \u00B7  ")));
    EXPECT_EQ(sheet->mainButton()->text(), QStringLiteral("Share with bob@example.org"));
    sheet->nameField()->setText(QStringLiteral(" Bob "));
    test::runTask(sheet->go());
    EXPECT_TRUE(bob.sees(mail.id));
    EXPECT_TRUE(closes(sheet)) << "a successful share closes the sheet";
    // The name was typed as " Bob " and is stored trimmed, and the book finds it although the
    // address is given here in capitals.
    EXPECT_EQ(PeopleBook::name(*vault.session, QStringLiteral("BOB@example.org")), QStringLiteral("Bob"));

    // The pane lists them under "Shared with", each with its stop button.
    Table none;
    Pane p(*vault.session, none, detailSeams());
    p.view->setVault(DetailView::Vault::of(*vault.session));
    p.show(mail);
    QWidget* row = p.find(QStringLiteral("sharedWith"));
    ASSERT_TRUE(row);
    // Kept as a copy: the id is still needed after sharing has stopped and the session's own list
    // is empty.
    const QList<VaultPerson> people = vault.session->people(mail);
    ASSERT_EQ(people.size(), 1);

    test::runTask(ItemActions::stopSharing(mail, QStringLiteral("no-such-person"), p.view));
    EXPECT_TRUE(p.host.undoMessages.isEmpty()) << "an id that is not among the people does nothing";
    EXPECT_TRUE(bob.sees(mail.id));

    test::runTask(ItemActions::stopSharing(mail, people[0].id, p.view));
    EXPECT_FALSE(bob.sees(mail.id));
    EXPECT_TRUE(vault.session->people(mail).isEmpty());
    EXPECT_EQ(p.host.undoMessages, QStringList {QStringLiteral("Stopped sharing with bob@example.org.")});
    // The host records the Undo instead of showing it; running that task shares the item again.
    test::runTask(p.host.lastUndo());
    EXPECT_TRUE(bob.sees(mail.id));

    // The next sheet knows them by name and does not ask again.
    QPointer<ShareSheet> again = sheetFor(mail, *vault.session, QStringLiteral("bob@example.org"));
    EXPECT_TRUE(again->nameField()->isHidden());
    EXPECT_EQ(again->mainButton()->text(), QStringLiteral("Share with Bob"));
    EXPECT_EQ(again->found()->findChild<QLabel*>(QStringLiteral("safetyNote"))->text(), QStringLiteral("You've shared with them before."));
    // Nothing was sent from this sheet, so it does not close itself.
    delete again;
}

// Covers a share that succeeds while the refresh after it fails. The sheet must remember that the
// sending is done, so that pressing again repeats the refresh alone.
TEST_F(Sharing, SeeOnceArrivesOnceAndAFailedRefreshOnlyRetriesIt)
{
    Opened vault(QStringLiteral("ada@example.org"));
    Other bob(vault.store, QStringLiteral("bob@example.org"));
    const VaultEntry pin = vault.add(test::titledLogin(QStringLiteral("Door code")));

    QPointer<ShareSheet> sheet = sheetFor(pin, *vault.session, QStringLiteral("bob@example.org"));
    sheet->how()->select(ShareSheet::seeOnce, false);
    // The choice was made in code, so paint is called before the button and note are read.
    sheet->paint();
    EXPECT_EQ(sheet->mainButton()->text(), QStringLiteral("Share once with bob@example.org"));
    // No promise about screenshots, which this desktop can't keep a window out of.
    EXPECT_FALSE(sheet->howNote()->text().contains(QStringLiteral("screenshot")));
    EXPECT_EQ(sheet->howNote()->text(),
        QStringLiteral("They see it one time, in a window they can't copy from that closes after a minute, then it's gone."));
    // Set after the look-up in sheetFor, so the single failure is left for go() to meet.
    vault.server->failures = 1;
    test::runTask(sheet->go());
    ASSERT_TRUE(sheet) << "the refresh failed: the sheet stays";
    EXPECT_TRUE(sheet->mainButton()->isEnabled());
    EXPECT_EQ(sheet->message()->text(), QStringLiteral("The server is busy."));
    test::runTask(sheet->go());
    EXPECT_TRUE(closes(sheet));
    // A second sending would make this 2.
    EXPECT_EQ(bob.shares().once.size(), 1) << "the second press only refreshed";
    EXPECT_FALSE(bob.sees(pin.id)) << "a see-once share is not a lasting one";
    EXPECT_TRUE(vault.session->people(pin).isEmpty());
}

// The same unknown address is tried with a login and with a file. The login can go out as a
// one-time link, so the sheet switches to that and stays usable; the file has a single way of
// sharing, which needs an account, so its button stays off.
TEST_F(Sharing, AnAddressWithoutAnAccountOffersTheLinkForItemsOnly)
{
    Opened vault(QStringLiteral("ada@example.org"));
    const VaultEntry mail = vault.add(test::titledLogin(QStringLiteral("Mail")));
    QPointer<ShareSheet> sheet = sheetFor(mail, *vault.session, QStringLiteral("nobody@example.org"));
    EXPECT_FALSE(sheet->person());
    EXPECT_EQ(sheet->message()->text(),
        QStringLiteral("nobody@example.org doesn't have a Rariv, and doesn't need one: choose One-time link."));
    // The test never selects this: the sheet moved the choice itself when the look-up found no
    // account, which is why the button works without a person.
    EXPECT_EQ(sheet->how()->selected(), ShareSheet::oneTimeLink);
    EXPECT_EQ(sheet->mainButton()->text(), QStringLiteral("Make a one-time link"));
    EXPECT_TRUE(sheet->mainButton()->isEnabled());
    EXPECT_TRUE(sheet->picker()->isHidden());
    // Pressing closes this sheet; what opens next is the application's link sheet.
    test::runTask(sheet->go());
    EXPECT_TRUE(closes(sheet));

    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("Report.pdf")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4 report");
    f.close();
    // Two tasks, one after the other: the inner one gets the space, the outer one saves the file
    // from disk into it.
    const VaultEntry file = test::runTask(test::runTask(vault.session->space()).saveFile(f.fileName()));
    QPointer<ShareSheet> forFile = sheetFor(file, *vault.session, QStringLiteral("nobody@example.org"));
    EXPECT_EQ(forFile->how()->count(), 1);
    EXPECT_EQ(forFile->howNote()->text(),
        QStringLiteral("They can see and fill it until you stop sharing, from here or the item, with Undo."));
    EXPECT_EQ(forFile->message()->text(),
        QStringLiteral("nobody@example.org doesn't have a Rariv yet. Ask them to make one: it's free."));
    EXPECT_EQ(forFile->how()->selected(), ShareSheet::seeAndFill);
    EXPECT_FALSE(forFile->mainButton()->isEnabled());
    delete forFile;
}

// A person found for one address must not receive the item once the field holds another. The
// danger is the time between changing the address and the end of the new look-up, so the checks
// come both directly after the pick and after that look-up.
TEST_F(Sharing, PickingAnotherChipNeverSendsToThePersonFoundBefore)
{
    Opened vault(QStringLiteral("ada@example.org"));
    Other bob(vault.store, QStringLiteral("bob@example.org"));
    Other cy(vault.store, QStringLiteral("cy@example.org"));
    PeopleBook::remember(*vault.session, QStringLiteral("gone@example.org"), QStringLiteral("Gone"));
    const VaultEntry mail = vault.add(test::titledLogin(QStringLiteral("Mail")));

    QPointer<ShareSheet> sheet = sheetFor(mail, *vault.session, QStringLiteral("bob@example.org"));
    ASSERT_TRUE(sheet->person());
    // The chip sets the field in code; the person for the old address goes at once, and the
    // look-up of the picked address (no account) leaves nobody set.
    sheet->picker()->picked(QStringLiteral("gone@example.org"));
    EXPECT_EQ(sheet->picker()->field()->text(), QStringLiteral("gone@example.org"));
    EXPECT_FALSE(sheet->person());
    EXPECT_EQ(sheet->found()->findChild<QLabel*>(QStringLiteral("safetyWords")), nullptr);
    EXPECT_FALSE(sheet->mainButton()->isEnabled());
    // The switch to the link is the sign that the look-up has ended without an account.
    test::waitFor([&] { return sheet->how()->selected() == ShareSheet::oneTimeLink; });
    // Goes back to the choice that sends to a person, since that is the one where a person kept
    // from before would do harm.
    sheet->how()->select(ShareSheet::seeAndFill, false);
    sheet->paint();
    // With nobody set there is nothing to send, and the sheet has to be deleted below.
    test::runTask(sheet->go());
    EXPECT_FALSE(bob.sees(mail.id));
    EXPECT_FALSE(cy.sees(mail.id));
    delete sheet;
}

// Trashes a titled and an untitled login, undoes the latter, and puts the former back from its
// entry in the Trash. The count of Undo messages is followed to the end, because putting back and
// trashing without a host must not add to it.
TEST_F(Sharing, TrashWithUndoAndPutBack)
{
    Opened vault(QStringLiteral("ada@example.org"));
    const VaultEntry alarm = vault.add(test::titledLogin(QStringLiteral("House alarm")));
    const VaultEntry untitled = vault.add(test::titledLogin(QString()));
    Table none;
    Pane p(*vault.session, none, detailSeams());

    test::runTask(ItemActions::trash(alarm, p.view));
    EXPECT_TRUE(vault.titled(QStringLiteral("House alarm")).isEmpty());
    test::runTask(ItemActions::trash(untitled, p.view));
    EXPECT_EQ(p.host.undoMessages,
        (QStringList {QStringLiteral("House alarm is in the Trash for 30 days."), QStringLiteral("It is in the Trash for 30 days.")}));
    // Only the latest Undo is run, so the untitled login returns and the alarm stays in the Trash.
    test::runTask(p.host.lastUndo());
    test::runTask(vault.session->refresh());
    EXPECT_EQ(vault.titled(QString()).size(), 1);

    // The alarm variable was copied before the item was trashed and does not know of it. putBack
    // gets the current entry, found by id in the snapshot.
    VaultEntry trashed;
    for (const VaultEntry& e : vault.session->snapshot().entries)
        if (e.id == alarm.id)
            trashed = e;
    ASSERT_TRUE(trashed.trashed);
    test::runTask(ItemActions::putBack(trashed, p.view));
    EXPECT_EQ(vault.titled(QStringLiteral("House alarm")).size(), 1);
    EXPECT_EQ(p.host.undoMessages.size(), 2) << "put back offers no Undo";
    EXPECT_TRUE(has(toasts(p.host.window()), QStringLiteral("Put back.")));

    // With the main view gone the item still goes, and nothing is offered.
    auto* orphan = new DetailView(*vault.session, detailSeams());
    // This view belongs to no pane, so there is no host to offer an Undo to. The record itself
    // must still move.
    test::runTask(ItemActions::trash(vault.titled(QStringLiteral("House alarm"))[0], orphan));
    EXPECT_TRUE(vault.titled(QStringLiteral("House alarm")).isEmpty());
    EXPECT_EQ(p.host.undoMessages.size(), 2);
    delete orphan;

    // Locking comes last, since the steps above need an open session. The trashed entry is an old
    // copy, which is enough to reach the locked warning.
    vault.session->lock();
    test::runTask(ItemActions::putBack(trashed, p.view));
    EXPECT_TRUE(has(toasts(p.host.window()), QStringLiteral("Your Rariv is locked.")));
}

TEST_F(Sharing, EditSelectsTheSavedEntry)
{
    Opened vault(QStringLiteral("ada@example.org"));
    const VaultEntry mail = vault.add(test::titledLogin(QStringLiteral("Mail")));
    Table none;
    Pane p(*vault.session, none, detailSeams());
    OffScreen::setOn(true);
    ItemActions::edit(mail, p.view);
    // Switched on only while the editor opens, so that the sheet is recorded and can be fetched
    // with lastSheet.
    OffScreen::setOn(false);
    auto* editor = qobject_cast<EditorSheet*>(OffScreen::lastSheet());
    ASSERT_TRUE(editor);
    // The record of the last sheet is shared by the process; cleared, it can't hand this editor to
    // a later test.
    OffScreen::setLastSheet(nullptr);
    editor->titleField()->setText(QStringLiteral("Mail at home"));
    EXPECT_TRUE(test::runTask(editor->saveNow()));
    // Comparing the whole list also shows that the entry was selected exactly once.
    EXPECT_EQ(p.host.selected, QList<QUuid> {mail.id});
    EXPECT_EQ(vault.titled(QStringLiteral("Mail at home")).size(), 1);
}

// Restores one file twice into a folder that already holds its name, then once more after locking.
// The opener hook stands in for the file manager and collects the paths it would have shown, so
// the list also counts the restores that succeeded.
TEST_F(Sharing, RestoringBesideAFileOfTheSameNameThenLocked)
{
    Opened vault(QStringLiteral("ada@example.org"));
    QTemporaryDir source;
    QFile f(source.filePath(QStringLiteral("Report.pdf")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4 the report");
    f.close();
    const VaultEntry file = test::runTask(test::runTask(vault.session->space()).saveFile(f.fileName()));
    Table none;
    Pane p(*vault.session, none, detailSeams());
    QStringList shown;
    FileManager::setOpenerForTesting([&shown](const QString& path) { shown.append(path); });

    QTemporaryDir target;
    // Differs from Report.pdf only in case. The first restore still becomes "Report 2.pdf", so
    // names are compared without regard to case even where the file system would keep both.
    QFile taken(target.filePath(QStringLiteral("report.pdf")));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("mine");
    taken.close();
    test::runTask(ItemActions::restore(file, target.path(), p.view));
    EXPECT_TRUE(has(toasts(p.host.window()), QStringLiteral("Restored as Report 2.pdf.")));
    // "Report 2.pdf" is now taken as well, so the number goes up to 3.
    test::runTask(ItemActions::restore(file, target.path(), p.view));
    EXPECT_EQ(shown, (QStringList {target.filePath(QStringLiteral("Report 2.pdf")), target.filePath(QStringLiteral("Report 3.pdf"))}));
    QFile back(target.filePath(QStringLiteral("Report 3.pdf")));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), QByteArray("%PDF-1.4 the report"));
    // The file that was there first must keep its own bytes, not just its name.
    QFile mine(target.filePath(QStringLiteral("report.pdf")));
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), QByteArray("mine"));

    EXPECT_EQ(ItemActions::restoreMessage(file.record), QStringLiteral("Choose where to put Report.pdf. Nothing there is overwritten."));
    VaultRecord bare = file.record;
    // Without file details there is no name to put in the message, so it falls back to "the file".
    bare.file.reset();
    EXPECT_EQ(ItemActions::restoreMessage(bare), QStringLiteral("Choose where to put the file. Nothing there is overwritten."));

    // Locked between choosing and restoring: a warning, and nothing written.
    vault.session->lock();
    test::runTask(ItemActions::restore(file, target.path(), p.view));
    EXPECT_TRUE(has(toasts(p.host.window()), QStringLiteral("Your Rariv is locked.")));
    // 4 is the next free number, so this is the name a restore would have used.
    EXPECT_FALSE(QFile::exists(target.filePath(QStringLiteral("Report 4.pdf"))));
    EXPECT_EQ(shown.size(), 2);
}

// Feeds records to twoStepGuide with a small directory made here. A site with a guide gives that
// address, a listed site without one gives its bare host, and an unlisted or missing website gives
// nothing.
TEST(TwoStepGuide, OpensTheGuideOrTheHostAndNothingForUnknownSites)
{
    TwoStep::Directory directory;
    directory.insert(QStringLiteral("example.org"), {QStringLiteral("Example"), {QStringLiteral("totp")},
                                                        QStringLiteral("https://help.example.org/2fa")});
    // The empty guide is what sends this entry down the path to the host.
    directory.insert(QStringLiteral("plain.example"), {QStringLiteral("Plain"), {QStringLiteral("sms")}, QString()});
    const auto site = [](const char* website) {
        VaultRecord r(VaultRecord::Kind::login, QStringLiteral("x"));
        r.fields = {{QStringLiteral("Website"), QString::fromUtf8(website), false}};
        return r;
    };
    // The first case also shows that a subdomain is matched by its parent: accounts.example.org is
    // not in the directory, example.org is.
    const struct {
        const char* website;
        std::optional<QUrl> want;
    } cases[] = {
        {"https://accounts.example.org/login", QUrl(QStringLiteral("https://help.example.org/2fa"))},
        {"www.plain.example", QUrl(QStringLiteral("https://plain.example"))}, // no guide: the host, without www.
        {"https://unknown.example.net", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ItemActions::twoStepGuide(site(c.website), directory), c.want) << c.website;
    // A record with no Website field at all, unlike the last case above, where the field exists
    // but is empty.
    EXPECT_EQ(ItemActions::twoStepGuide(VaultRecord(VaultRecord::Kind::login, QStringLiteral("x")), directory), std::nullopt);
}
