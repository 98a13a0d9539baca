// The check-everything sheet over the real test store, with the name lookups answered by the test:
// one lookup per site, rows for a vanished site left unticked, the move to the Trash and its Undo,
// the empty vault, and pictures.
#include "Vault.h"

#include "design/controls/QNButton.h"
#include "design/tokens/QNColor.h"
#include "design/windows/OffScreen.h"
#include "healthviews/CheckAllSheet.h"
#include "support/Pictures.h"

#include <QCheckBox>
#include <QLabel>
#include <atomic>
#include <memory>

namespace {

using healthtest::Vault;

// Names ending in ".invalid" do not exist; each lookup (on a worker thread) is counted.
struct Lookups {
    // Atomic because lookups count from worker threads, and shared so that one still running after
    // this object is gone has a counter to write to.
    std::shared_ptr<std::atomic<int>> asked = std::make_shared<std::atomic<int>>(0);
    // Member initialisers run before the constructor's body, so this saves the real lookup before
    // it is replaced.
    std::function<bool(const QString&)> before = CheckAllSheet::nameUnknown();
    Lookups()
    {
        CheckAllSheet::nameUnknown() = [asked = asked](const QString& host) {
            ++*asked;
            return host.endsWith(QStringLiteral(".invalid"));
        };
    }
    ~Lookups() { CheckAllSheet::nameUnknown() = before; }
};

// Four logins on two hosts: two share gone.invalid with different paths, one has a host that
// exists, and one has no website.
void seedVanishedSites(Vault& vault)
{
    vault.login(QStringLiteral("https://gone.invalid"), QStringLiteral("Old forum"), QStringLiteral("ada"),
        QStringLiteral("x1-Secret"));
    vault.login(QStringLiteral("https://gone.invalid/login"), QStringLiteral("Old forum 2"), QStringLiteral("bob"),
        QStringLiteral("x2-Secret"));
    vault.login(QStringLiteral("https://here.example.com"), QStringLiteral("Here"), QStringLiteral("ada"),
        QStringLiteral("x3-Secret"));
    vault.login({}, QStringLiteral("No site"), QStringLiteral("ada"), QStringLiteral("x4-Secret"));
}

} // namespace

// A vanished name may just be out of reach from this network, so its row starts unticked and
// nothing moves until the user picks it.
TEST(CheckAllSheet, ListsVanishedSitesAndMovesThePickedWithUndo)
{
    Vault vault(QStringLiteral("check-all@example.org"));
    Lookups lookups;
    seedVanishedSites(vault);
    healthtest::Host host;
    CheckAllSheet sheet(*vault.session, &host);
    test::runTask(sheet.run());
    // Two logins of one host make one lookup; a login without a site is not looked up.
    EXPECT_EQ(lookups.asked->load(), 2);
    // Stops the test here on a wrong count, because the rows are read by index below.
    ASSERT_EQ(sheet.demoFailedCount(), 2);
    EXPECT_EQ(sheet.failed()[0].second,
        QStringLiteral("gone.invalid can't be found: closed, or only reachable on a work network"));
    EXPECT_FALSE(sheet.ticks()[0]->isChecked());
    EXPECT_EQ(sheet.activityTitle()->text(), QStringLiteral("2 to look at"));
    // Only here.example.com counts as working; the login without a site was not checked and is not
    // added.
    EXPECT_EQ(sheet.activityDetail()->text(), QStringLiteral("1 work as they should."));
    EXPECT_TRUE(sheet.summary()->text().startsWith(QStringLiteral("2 to look at. Refused keys are ticked;")));
    // With nothing ticked the button is off and its title carries no number; the number follows
    // the ticks, 2 and then 1.
    EXPECT_FALSE(sheet.mainButton()->isEnabled());
    EXPECT_EQ(sheet.mainButton()->title(), QStringLiteral("Move to the Trash"));

    sheet.demoTickAll();
    EXPECT_EQ(sheet.mainButton()->title(), QStringLiteral("Move 2 to the Trash"));
    sheet.ticks()[1]->setChecked(false);
    EXPECT_EQ(sheet.mainButton()->title(), QStringLiteral("Move 1 to the Trash"));
    // Row 0 is the one still ticked. Its id is taken before the move, which may change the rows.
    const QUuid picked = sheet.failed()[0].first.id;
    test::runTask(sheet.trashPicked());
    EXPECT_TRUE(vault.find(picked)->trashed);
    EXPECT_EQ(host.message, QStringLiteral("Moved 1 that didn't work to the Trash."));
    test::runTask(host.undo());
    // The Undo changes the store; the session's snapshot is loaded again before the entry is
    // looked at.
    test::runTask(vault.session->refresh());
    EXPECT_FALSE(vault.find(picked)->trashed);
}

TEST(CheckAllSheet, NothingToCheck)
{
    Vault vault(QStringLiteral("check-none@example.org"));
    // Needed even with an empty vault, so that no real name lookup can be made.
    Lookups lookups;
    // No host is passed here: the sheet can also run without a main view to take its Undo.
    CheckAllSheet sheet(*vault.session);
    test::runTask(sheet.run());
    EXPECT_EQ(sheet.activityTitle()->text(), QStringLiteral("All good"));
    EXPECT_EQ(sheet.activityDetail()->text(), QStringLiteral("0 work as they should."));
    EXPECT_EQ(sheet.summary()->text(), QStringLiteral("All good: everything that could be checked works."));
    EXPECT_FALSE(sheet.mainButton()->isEnabled());
}

TEST(CheckAllSheet, Pictures)
{
    Vault vault(QStringLiteral("check-pictures@example.org"));
    Lookups lookups;
    seedVanishedSites(vault);
    // The same vault and lookups serve each round; the sheet is made anew, and the suffix keeps
    // the picture names apart.
    test::inEachLanguageAndLook([&](bool arabic, QNLook look, const QString& suffix) {
        auto* sheet = new CheckAllSheet(*vault.session);
        sheet->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        test::asMainWindow(sheet, look);
        // Switched on only around present(), so the show() below is an ordinary one.
        OffScreen::setOn(true);
        sheet->present(nullptr);
        OffScreen::setOn(false);
        sheet->show();
        test::runTask(sheet->run());
        // The rows exist only after run() has ended. Ticking one puts the enabled button with its
        // count into the picture, and fit() follows once the content is complete.
        sheet->ticks()[0]->setChecked(true);
        sheet->fit();
        test::ViewCheck check;
        // Titles the user typed stay in Latin letters in the Arabic picture too; the pattern
        // covers both "Old forum" and "Old forum 2".
        check.latin << QStringLiteral("re:Old forum( 2)?");
        test::checkedPicture(sheet, QStringLiteral("check-all-sheet") + suffix, check);
        sheet->dismiss();
    });
}
