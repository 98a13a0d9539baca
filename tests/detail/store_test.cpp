// The pane's actions that write to the vault, against the real test store: a new password and its
// Undo, keeping one of three copies, the switches, a payment added by hand and the export.
#include "DetailFixture.h"
#include "OpenedVault.h"

#include "app/session/SessionFixture.h"

#include <QClipboard>
#include <QFile>
#include <QTemporaryDir>

using namespace detailtest;

namespace {


// Everything but the title and fields keeps its default, so a test sets the flags it needs on the
// returned record.
VaultRecord loginRecord(const QString& title, QList<Field> fields)
{
    return VaultRecord(Kind::login, title, fields);
}

} // namespace

using DetailStore = English;

// Follows a generated password through the record, its history, the clipboard, the opened page and
// the Undo offer, then runs Undo against an item that has changed or gone since.
TEST_F(DetailStore, NewPasswordIsKeptCopiedOpenedAndUndone)
{
    OpenedVault vault(QStringLiteral("newpass@example.org"));
    const VaultEntry mail = vault.add(loginRecord(QStringLiteral("Mail"),
        {Field(QStringLiteral("Password"), QStringLiteral("old-pass"), true),
            Field(QStringLiteral("Website"), QStringLiteral("https://mail.example.org/login"))}));
    Table none;
    Pane p(vault.session, none);
    p.view->setVault(DetailView::Vault::of(vault.session));

    // The action works on the entry being shown, so show() has to come first.
    p.show(mail);
    test::runTask(p.view->newPassword());
    // Entries are snapshots: "mail" still holds the old password after the save, so the stored
    // state is fetched again by id.
    VaultEntry now = vault.current(mail.id);
    const QString made = now.record.value(QStringLiteral("Password")).value_or(QString());
    EXPECT_NE(made, QStringLiteral("old-pass"));
    // Three groups of six make 18 characters, and the two places between the groups bring it to
    // 20.
    EXPECT_EQ(made.size(), 20) << "three groups of six";
    // An ASSERT, because the next line dereferences the optional history.
    ASSERT_TRUE(now.record.history);
    EXPECT_EQ(now.record.history->first().value, QStringLiteral("old-pass"));
    EXPECT_EQ(QApplication::clipboard()->text(), made);
    // The page is built from the site's origin, so the "/login" path is dropped and the well-known
    // change-password path takes its place.
    EXPECT_EQ(vault.pages, (QList<QUrl> {QUrl(QStringLiteral("https://mail.example.org/.well-known/change-password"))}));
    ASSERT_EQ(p.host.undoMessages.size(), 1);
    EXPECT_EQ(p.host.undoMessages[0],
        QStringLiteral("Saved a new password for Mail. Paste it on the site's change-password page."));

    // Edited elsewhere meanwhile: Undo brings the old password back and keeps the other edit.
    VaultRecord edited = now.record;
    edited.notes = QStringLiteral("edited elsewhere");
    // The inner runTask fetches the space and the outer one runs the save. Passing "now" as the
    // entry being replaced makes this an ordinary later edit.
    test::runTask(test::runTask(vault.session.space()).save(edited, now));
    // Brings the outside edit into the session before Undo runs, so Undo meets a record that
    // differs from the one it was created for.
    test::runTask(vault.session.refresh());
    test::runTask(p.host.lastUndo());
    test::runTask(vault.session.refresh());
    now = vault.current(mail.id);
    EXPECT_EQ(now.record.value(QStringLiteral("Password")), QStringLiteral("old-pass"));
    // Undo must change the password within the current record. Writing back the whole earlier
    // record would lose this note.
    EXPECT_EQ(now.record.notes, QStringLiteral("edited elsewhere"));
    // Undo is a password change too, so the generated password goes to the front of the history
    // and can still be recovered.
    EXPECT_EQ(now.record.history->first().value, made);

    // No website: saved, copied and offered, but no page. No password field: one is added, so that
    // what is copied is what is kept.
    const VaultEntry bare = vault.add(loginRecord(QStringLiteral("Bare"), {Field(QStringLiteral("Username"), QStringLiteral("sam"))}));
    p.show(bare);
    test::runTask(p.view->newPassword());
    now = vault.current(bare.id);
    EXPECT_EQ(now.record.value(QStringLiteral("Password")), QApplication::clipboard()->text());
    // The missing field is appended after the user name and has to be marked secret, or the new
    // password would be kept as ordinary text.
    EXPECT_TRUE(now.record.fields.last().secret);
    // Still 1, the page opened for Mail: the login without a website added none, although its Undo
    // offer brought the messages to 2.
    EXPECT_EQ(vault.pages.size(), 1);
    EXPECT_EQ(p.host.undoMessages.size(), 2);

    // Deleted elsewhere before Undo: nothing changes, nothing fails.
    test::runTask(test::runTask(vault.session.space()).trash(now));
    test::runTask(vault.session.refresh());
    // The Undo offer outlives the item it was made for, so it has to accept finding that item in
    // the Trash.
    EXPECT_NO_THROW(test::runTask(p.host.lastUndo()));
}

TEST_F(DetailStore, KeepThisOneTrashesTheOtherTwoAndUndoBringsThemBack)
{
    OpenedVault vault(QStringLiteral("keep@example.org"));
    QList<VaultEntry> copies;
    for (int i = 0; i < 3; ++i)
        copies.append(vault.add(loginRecord(QStringLiteral("Bank"), {Field(QStringLiteral("Username"), QStringLiteral("sam"))})));
    const VaultEntry alone = vault.add(loginRecord(QStringLiteral("Alone"), {}));
    Table none;
    Pane p(vault.session, none);
    DetailView::Vault v = DetailView::Vault::of(vault.session);
    // A fixed finding replaces the real health check, so the test decides which entries count as
    // duplicates. It refers to the local list, which is declared before the pane and so outlives
    // it.
    v.findings = [&copies] { return QList<VaultHealth::Finding> {{Problem::duplicate, copies}}; };
    p.view->setVault(v);

    p.show(alone);
    test::runTask(p.view->keepThisOne());
    EXPECT_TRUE(p.host.undoMessages.isEmpty()) << "in no duplicate finding: nothing happens";

    // The middle copy is chosen so that keeping simply the first or the last one would fail.
    p.show(copies[1]);
    test::runTask(p.view->keepThisOne());
    EXPECT_TRUE(vault.current(copies[0].id).trashed);
    EXPECT_FALSE(vault.current(copies[1].id).trashed);
    EXPECT_TRUE(vault.current(copies[2].id).trashed);
    // One message covers both removals, counting the copies other than the kept one: 3 - 1 = 2.
    // Its single Undo has to restore both.
    EXPECT_EQ(p.host.undoMessages, (QStringList {QStringLiteral("Moved 2 other copies to the Trash.")}));
    test::runTask(p.host.lastUndo());
    test::runTask(vault.session.refresh());
    for (const VaultEntry& copy : copies)
        EXPECT_FALSE(vault.current(copy.id).trashed);
}

TEST_F(DetailStore, SwitchesFlipTheirFlagAndSelect)
{
    OpenedVault vault(QStringLiteral("switch@example.org"));
    VaultRecord r = loginRecord(QStringLiteral("Shop"), {});
    // The flag is optional, so false and unset are different stored values. Starting from false
    // checks that both are treated as off.
    r.favourite = false;
    const VaultEntry shop = vault.add(r);
    Table none;
    QList<std::pair<QUuid, bool>> familyCalls;
    DetailSeams seams;
    seams.familyEmails = [] { return QStringList {QStringLiteral("mum@example.org")}; };
    VaultSession* session = &vault.session;
    // A coroutine, so the entry is taken by value: it then lives in the coroutine's frame and
    // stays valid across each co_await.
    seams.setFamily = [session, &familyCalls](VaultEntry e, bool on) -> QCoro::Task<VaultEntry> {
        familyCalls.append({e.id, on});
        VaultRecord marked = e.record;
        // Switching off removes the flag rather than storing false, the same rule the favourite
        // switch keeps.
        marked.family = on ? std::optional<bool>(true) : std::nullopt;
        const VaultSpace space = co_await session->space(e.space);
        const VaultEntry saved = co_await space.save(marked, e);
        // Refreshed before returning, so the checks that follow read the saved state from the
        // session.
        co_await session->refresh();
        co_return saved;
    };
    Pane p(vault.session, none, seams);
    p.view->setVault(DetailView::Vault::of(vault.session));

    // Stored as false, it turns on; on, the flag leaves the record.
    p.show(shop);
    test::runTask(p.view->toggleFavourite());
    EXPECT_EQ(vault.current(shop.id).record.favourite, true);
    EXPECT_EQ(p.host.selected.last(), shop.id);
    // "shop" is the snapshot from before the first flip, so the pane is given the stored entry to
    // flip back from.
    p.show(vault.current(shop.id));
    test::runTask(p.view->toggleFavourite());
    EXPECT_EQ(vault.current(shop.id).record.favourite, std::nullopt);

    // Family: on shares, off offers Undo, which shares again.
    p.show(vault.current(shop.id));
    test::runTask(p.view->toggleFamily());
    EXPECT_EQ(vault.current(shop.id).record.family, true);
    // Sharing offers no Undo. The list being empty here also means that the single message checked
    // below comes from switching off.
    EXPECT_TRUE(p.host.undoMessages.isEmpty());
    p.show(vault.current(shop.id));
    test::runTask(p.view->toggleFamily());
    EXPECT_EQ(vault.current(shop.id).record.family, std::nullopt);
    EXPECT_EQ(p.host.undoMessages, (QStringList {QStringLiteral("Your family no longer sees Shop.")}));
    test::runTask(p.host.lastUndo());
    EXPECT_EQ(vault.current(shop.id).record.family, true);

    // Safe for travel off while Travel Mode is on: the item leaves the list and is not selected.
    p.show(vault.current(shop.id));
    test::runTask(p.view->toggleTravel());
    EXPECT_EQ(vault.current(shop.id).record.travelSafe, true);
    // Started only after the item is marked safe for travel, so that it is still listed and there
    // is something to remove from the list.
    test::runTask(vault.session.account()->startTravelling());
    test::runTask(vault.session.refresh());
    ASSERT_TRUE(vault.listed(shop.id));
    // Earlier toggles added to this list. Clearing it makes the empty check below speak for the
    // last toggle alone.
    p.host.selected.clear();
    p.show(vault.current(shop.id));
    test::runTask(p.view->toggleTravel());
    EXPECT_FALSE(vault.listed(shop.id));
    EXPECT_TRUE(p.host.selected.isEmpty());

    // The main view gone: the change stays, nothing is selected.
    const VaultEntry other = vault.add([] {
        VaultRecord x = loginRecord(QStringLiteral("Other"), {});
        // Travel Mode is still on, so without this mark the new item would not be listed.
        x.travelSafe = true;
        return x;
    }());
    // Built with a null pointer where the main view would go, so the toggle has to save without
    // anything to tell about the selection.
    auto* orphan = new DetailView(vault.session, {}, nullptr);
    orphan->show(Row::ofEntry(other));
    test::runTask(orphan->toggleFavourite());
    EXPECT_EQ(vault.current(other.id).record.favourite, true);
    delete orphan;
}

TEST_F(DetailStore, PaymentByHandAndTheExport)
{
    OpenedVault vault(QStringLiteral("card@example.org"));
    const VaultEntry card = vault.add(VaultRecord(Kind::card, QStringLiteral("Visa"),
        QList<Field> {Field(QStringLiteral("Card number"), QStringLiteral("4111111111111111"), true)}));
    Table none;
    Pane p(vault.session, none);
    p.view->setVault(DetailView::Vault::of(vault.session));
    p.show(card);
    // The line is split at its commas into site, amount with currency, and note. "12.50 gbp"
    // becomes the amount "12.50", kept as text with its last zero, and the currency "GBP" in
    // capitals.
    test::runTask(p.view->addUse(QStringLiteral("Corner Shop, 12.50 gbp, lunch")));
    const VaultEntry now = vault.current(card.id);
    // Both ASSERTs guard first(): the optional has to be set and its list must hold an item.
    ASSERT_TRUE(now.record.uses);
    ASSERT_EQ(now.record.uses->size(), 1);
    const VaultCardUse use = now.record.uses->first();
    EXPECT_EQ(use.site, QStringLiteral("Corner Shop"));
    EXPECT_EQ(use.amount, QStringLiteral("12.50"));
    EXPECT_EQ(use.currency, QStringLiteral("GBP"));
    EXPECT_EQ(use.note, QStringLiteral("lunch"));
    EXPECT_EQ(use.byHand, true);

    // Shows the entry read after the payment was added, since the "card" snapshot has no uses to
    // display or export.
    p.show(now);
    EXPECT_TRUE(p.find(QStringLiteral("uses")));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Visa payments.csv"));
    EXPECT_TRUE(p.view->exportUsesTo(path));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("Corner Shop"));
    // Masks out just the read bits of group and others and expects none to be set, because a
    // payment history is private to its owner.
    EXPECT_EQ(written.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

    // A place that cannot be written (its folder is a file): false and a warning, never a file
    // believed saved.
    const QString blocked = dir.filePath(QStringLiteral("not-a-folder"));
    // The temporary QFile creates an empty file and closes it at the end of the statement. A path
    // below a plain file cannot be opened whatever rights the user has, so the failure does not
    // depend on permissions.
    QFile(blocked).open(QIODevice::WriteOnly);
    EXPECT_FALSE(p.view->exportUsesTo(blocked + QStringLiteral("/out.csv")));
    EXPECT_FALSE(QFile::exists(blocked + QStringLiteral("/out.csv")));
}
