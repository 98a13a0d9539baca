// The main view's commands that write to the vault, against the real test store: merging every
// group of duplicates and undoing it, and adding files one after another.
#include "MainFixture.h"

#include "app/session/SessionFixture.h"
#include "platform/WaitFor.h"
#include "window/MainView.h"
#include "window/UndoBar.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>

using namespace maintest;

namespace {

// Members are destroyed in reverse order, so the session goes away while the store it talks to
// still exists; keep the store declared first.
struct Opened {
    test::TestStore store;
    VaultSession session {VaultSession::Hooks {}};
    explicit Opened(const QString& email)
    {
        // The address must be set before the sign-up and open below. The setting belongs to
        // AppConfig, not to this session, so the destructor clears it for the next test, and two
        // of these alive at once would overwrite each other's address.
        AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--server"), store.url().toString()});
        session.open(sessiontest::signUp(store, email));
    }
    ~Opened() { AppConfig::setArgumentsForTesting(std::nullopt); }
    // Reads the session's snapshot, not the store, so a change made past the session shows only
    // after a refresh.
    QList<VaultEntry> live() const
    {
        QList<VaultEntry> out;
        for (const VaultEntry& e : session.snapshot().entries)
            if (!e.trashed)
                out.append(e);
        return out;
    }
};

// Copies of one account share a title; the copy that stays gathers the others' notes.
MainSeams tidying()
{
    MainSeams seams;
    // The map hands the groups over in title order, and each group keeps the snapshot's order. A
    // title held once forms no group.
    seams.duplicates = [](const QList<VaultEntry>& entries) {
        QMap<QString, QList<VaultEntry>> byTitle;
        for (const VaultEntry& e : entries)
            if (!e.trashed)
                byTitle[e.record.title].append(e);
        QList<QList<VaultEntry>> groups;
        for (const auto& group : byTitle)
            if (group.size() > 1)
                groups.append(group);
        return groups;
    };
    // Needs a non-empty group, which the grouping above ensures by passing on two or more. Notes
    // of "", "pin 4" and "card 9", in that order, become "pin 4" and "card 9" on two lines: empty
    // notes add no line break.
    seams.merge = [](const QList<VaultEntry>& group) {
        VaultRecord merged = group.first().record;
        for (const VaultEntry& e : group.mid(1))
            if (!e.record.notes.isEmpty())
                merged.notes += (merged.notes.isEmpty() ? QString() : QStringLiteral("\n")) + e.record.notes;
        return std::make_pair(group.first(), merged);
    };
    return seams;
}

} // namespace

using MainStore = English;

TEST_F(MainStore, MergesTwoGroupsAndUndoesBoth)
{
    Opened vault(QStringLiteral("merge@example.org"));
    const VaultSpace space = test::runTask(vault.session.space());
    // Two Mail, three Bank with differing notes, and a single Shop that must stay untouched.
    for (const auto& [title, notes] : QList<std::pair<QString, QString>> {{QStringLiteral("Mail"), {}},
             {QStringLiteral("Mail"), {}}, {QStringLiteral("Bank"), {}}, {QStringLiteral("Bank"), QStringLiteral("pin 4")},
             {QStringLiteral("Bank"), QStringLiteral("card 9")}, {QStringLiteral("Shop"), {}}}) {
        VaultRecord r(Kind::login, title);
        r.notes = notes;
        test::runTask(space.save(r));
    }
    test::runTask(vault.session.refresh());
    MainView view(vault.session, tidying());

    test::runTask(view.mergeDuplicates());
    // Six entries less one extra Mail and two extra Bank leave three; the message counts the two
    // groups and those three extras.
    EXPECT_EQ(vault.live().size(), 3);
    EXPECT_TRUE(view.undoBar()->isVisibleTo(&view));
    EXPECT_EQ(view.undoBar()->message()->text(), QStringLiteral("Merged 2 logins. 3 extra copies are in the Trash."));
    // The fallback holds neither note, so a missing Bank entry fails the check below.
    const auto bank = [&] {
        for (const VaultEntry& e : vault.live())
            if (e.record.title == QStringLiteral("Bank"))
                return e.record.notes;
        return QStringLiteral("none");
    };
    EXPECT_TRUE(bank().contains(QStringLiteral("pin 4")) || bank().contains(QStringLiteral("card 9")));

    view.demoUndo();
    // The undo finishes after the call returns, so the test polls until the three trashed copies
    // are live again.
    ASSERT_TRUE(test::waitFor([&] { return vault.live().size() == 6; }, 30000));
    EXPECT_FALSE(view.undoBar()->isVisibleTo(&view));
    QStringList notes;
    for (const VaultEntry& e : vault.live())
        if (e.record.title == QStringLiteral("Bank"))
            notes.append(e.record.notes);
    // Sorting frees the check from snapshot order; the empty note comes first.
    notes.sort();
    EXPECT_EQ(notes, (QStringList {QString(), QStringLiteral("card 9"), QStringLiteral("pin 4")}));

    // Nothing left to merge: no offer.
    MainSeams none = tidying();
    // The vault again holds its duplicates, so only this seam's empty answer leaves nothing to
    // merge.
    none.duplicates = [](const QList<VaultEntry>&) { return QList<QList<VaultEntry>>(); };
    MainView quiet(vault.session, none);
    test::runTask(quiet.mergeDuplicates());
    EXPECT_FALSE(quiet.undoBar()->isVisibleTo(&quiet));
}

TEST_F(MainStore, AddsFilesInTurnAndStopsAtTheFirstFailure)
{
    Opened vault(QStringLiteral("files@example.org"));
    test::runTask(vault.session.refresh());
    MainView view(vault.session, {});
    QTemporaryDir dir;
    // The local QFile closes on return, so the contents are on disk before an upload reads them.
    const auto file = [&](const QString& name) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write("contents of " + name.toUtf8());
        return f.fileName();
    };
    const QString a = file(QStringLiteral("a.txt"));
    const QString b = file(QStringLiteral("b.txt"));
    const QString c = file(QStringLiteral("c.txt"));
    QDir().mkpath(dir.filePath(QStringLiteral("folder")));

    // Folders alone are refused; a folder among files is skipped.
    EXPECT_FALSE(view.dropFiles({dir.filePath(QStringLiteral("folder"))}));

    // The second cannot be read: the first stays saved, the third is not tried, the shelf stays.
    test::runTask(view.upload({a, dir.filePath(QStringLiteral("gone.txt")), c}));
    test::runTask(vault.session.refresh());
    QStringList names;
    for (const VaultEntry& e : vault.live())
        names.append(e.record.title);
    EXPECT_EQ(names, QStringList {QStringLiteral("a.txt")});
    EXPECT_FALSE(view.kindFilter());

    // a.txt goes in a second time as a new entry: one kept from before plus three makes four.
    test::runTask(view.upload({a, b, c}));
    EXPECT_EQ(vault.live().size(), 4);
    EXPECT_EQ(view.kindFilter(), Kind::file);
    EXPECT_TRUE(view.shelf() == Shelf::fixed(Shelf::Case::everything));
    // The drop is accepted before its upload ends, hence the wait; only b.txt adds to the four.
    ASSERT_TRUE(view.dropFiles({dir.filePath(QStringLiteral("folder")), b}));
    ASSERT_TRUE(test::waitFor([&] { return vault.live().size() == 5; }, 30000));
}
