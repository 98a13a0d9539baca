// The tidy-up sheet over the real test store: its rows and ticks, a merge and a rename made then
// undone back to the items' exact JSON, the empty plan, and pictures.
#include "Vault.h"

#include "core/records/VaultJson.h"
#include "design/controls/QNButton.h"
#include "design/tokens/QNColor.h"
#include "design/windows/OffScreen.h"
#include "healthviews/TidySheet.h"
#include "support/Pictures.h"

#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>

namespace {

using healthtest::Vault;

// Two copies of one account (the newer one kept) and a login written untidily.
struct Seeded {
    // The entries as they were first saved. Tests use their ids to look up what has become of
    // them.
    VaultEntry older, newer, note;
};

// The order of saving matters: the first GitHub login becomes the older copy, the one expected in
// the Trash. The two differ only in password, so a merge has a second password to preserve. The
// third login has stray spaces and a lower-case title, which makes it a rename.
Seeded seedCopiesAndUntidyLogin(Vault& vault)
{
    Seeded s;
    s.older = vault.login(QStringLiteral("https://github.com"), QStringLiteral("GitHub"), QStringLiteral("ada"),
        QStringLiteral("first-Secret-11"));
    s.newer = vault.login(QStringLiteral("https://github.com"), QStringLiteral("GitHub"), QStringLiteral("ada"),
        QStringLiteral("second-Secret-22"));
    s.note = vault.login(QStringLiteral(" WWW.Zed.com/ "), QStringLiteral("zed  shop"), QStringLiteral(" zed "),
        QStringLiteral("zed-Secret-99"));
    return s;
}

// Trashed entries are left out, so a map taken after a merge lacks the extra copy. Equality with
// the first map therefore needs that copy live again, as well as each record unchanged.
QMap<QUuid, QByteArray> recordsByteForByte(const Vault& vault)
{
    QMap<QUuid, QByteArray> out;
    for (const VaultEntry& e : vault.live())
        out.insert(e.id, VaultJson::encode(e.record));
    return out;
}

} // namespace

TEST(TidySheet, MergesRenamesAndUndoesToTheSameBytes)
{
    Vault vault(QStringLiteral("tidy-sheet@example.org"));
    const Seeded s = seedCopiesAndUntidyLogin(vault);
    const QMap<QUuid, QByteArray> before = recordsByteForByte(vault);
    ASSERT_EQ(before.size(), 3);

    // Declared before the sheet so that it outlives it. It receives the message and the undo step
    // that the main view would be given.
    healthtest::Host host;
    TidySheet sheet(*vault.session, VaultTidy::plan(vault.session->snapshot().entries), &host);
    ASSERT_EQ(sheet.mergeTicks().size(), 1);
    ASSERT_EQ(sheet.renameTicks().size(), 1);
    EXPECT_EQ(sheet.list()->height(), TidySheet::listHeight(2));
    // The number counts ticked rows of both sorts: one merge and one rename.
    EXPECT_EQ(sheet.mainButton()->title(), QStringLiteral("Tidy up 2"));
    EXPECT_EQ(sheet.closeButton()->title(), QStringLiteral("Cancel"));
    EXPECT_EQ(sheet.mergeTicks()[0]->toolTip(), QStringLiteral("Include: ") + sheet.plan().merges[0].line);
    EXPECT_TRUE(sheet.findChildren<QLabel*>().end()
        != std::find_if(sheet.findChildren<QLabel*>().begin(), sheet.findChildren<QLabel*>().end(),
            [](QLabel* l) { return l->text() == QStringLiteral("THE SAME ACCOUNT SAVED MORE THAN ONCE · 1"); }));

    // Unticking every row turns the button off; ticking one back counts it.
    sheet.mergeTicks()[0]->setChecked(false);
    sheet.renameTicks()[0]->setChecked(false);
    EXPECT_FALSE(sheet.mainButton()->isEnabled());
    EXPECT_EQ(sheet.mainButton()->title(), QStringLiteral("Tidy up"));
    sheet.mergeTicks()[0]->setChecked(true);
    sheet.renameTicks()[0]->setChecked(true);
    EXPECT_TRUE(sheet.mainButton()->isEnabled());

    test::runTask(sheet.tidy());
    EXPECT_EQ(host.message, QStringLiteral("Tidied: 1 account merged (1 extra copy in the Trash), 1 name tidied."));
    ASSERT_TRUE(vault.find(s.older.id));
    EXPECT_TRUE(vault.find(s.older.id)->trashed);
    EXPECT_FALSE(vault.find(s.newer.id)->trashed);
    EXPECT_EQ(vault.find(s.note.id)->record.title, QStringLiteral("Zed shop"));
    // The merged copy keeps the other copy's password in its history.
    const VaultRecord merged = vault.find(s.newer.id)->record;
    ASSERT_TRUE(merged.history);
    EXPECT_TRUE(std::any_of(merged.history->begin(), merged.history->end(),
        [](const VaultRecord::Past& p) { return p.value == QStringLiteral("first-Secret-11"); }));

    // Stops here if no undo was handed over, since the next line calls it.
    ASSERT_TRUE(host.undo);
    test::runTask(host.undo());
    // The comparison reads the session's entries, so they are brought up to date with the undo
    // first.
    test::runTask(vault.session->refresh());
    EXPECT_EQ(recordsByteForByte(vault), before);
}

TEST(TidySheet, TextsAndHeights)
{
    // The texts follow the interface language, so it is fixed to English for the comparisons and
    // the override is removed at the end.
    VaultL::setArabicForTesting(false);
    EXPECT_EQ(TidySheet::undoText(2, 2, 0), QStringLiteral("Tidied: 2 accounts merged (2 extra copies in the Trash)."));
    // Accounts and extra copies are counted apart: two accounts with three extra copies means one
    // of them was saved three times. A part with a count of zero is left out, as in the last case.
    EXPECT_EQ(TidySheet::undoText(2, 3, 5),
        QStringLiteral("Tidied: 2 accounts merged (3 extra copies in the Trash), 5 names tidied."));
    EXPECT_EQ(TidySheet::undoText(0, 0, 1), QStringLiteral("Tidied: 1 name tidied."));
    // The heights fit 46 for each row plus 40, held to at most 360: one row gives 86 and six give
    // 316, while seven would give 362 and so stop at 360.
    const std::pair<int, int> heights[] = {{1, 86}, {6, 316}, {7, 360}, {30, 360}};
    for (const auto& [rows, height] : heights)
        EXPECT_EQ(TidySheet::listHeight(rows), height) << rows;
    VaultL::setArabicForTesting(std::nullopt);
}

TEST(TidySheet, EmptyPlanAndAGoneOwner)
{
    Vault vault(QStringLiteral("tidy-empty@example.org"));
    {
        TidySheet sheet(*vault.session, {}, nullptr);
        // With nothing to tidy there is no list at all, so list() can be null and must be checked
        // before use.
        EXPECT_EQ(sheet.list(), nullptr);
        EXPECT_TRUE(sheet.mainButton()->isHidden());
        EXPECT_EQ(sheet.closeButton()->title(), QStringLiteral("Done"));
    }
    // The changes are made without a main view to offer Undo on.
    const Seeded s = seedCopiesAndUntidyLogin(vault);
    // Made on the heap so that it can be destroyed while the sheet still lives. The sheet must
    // notice that its host is gone and still carry out the merge.
    auto* host = new healthtest::Host;
    TidySheet sheet(*vault.session, VaultTidy::plan(vault.session->snapshot().entries), host);
    delete host;
    test::runTask(sheet.tidy());
    EXPECT_TRUE(vault.find(s.older.id)->trashed);
}

TEST(TidySheet, Pictures)
{
    Vault vault(QStringLiteral("tidy-pictures@example.org"));
    seedCopiesAndUntidyLogin(vault);
    test::inEachLanguageAndLook([&](bool arabic, QNLook look, const QString& suffix) {
        // The sheet is only drawn and never tidied here, so the logins stay untidy and each pass
        // plans the same two rows.
        for (const bool empty : {false, true}) {
            auto* sheet = new TidySheet(
                *vault.session, empty ? VaultTidy::Plan {} : VaultTidy::plan(vault.session->snapshot().entries));
            sheet->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
            test::asMainWindow(sheet, look);
            OffScreen::setOn(true);
            sheet->present(nullptr);
            OffScreen::setOn(false);
            sheet->show();
            sheet->fit();
            test::ViewCheck check;
            // The title as the rename would write it; the saved one is still "zed  shop".
            check.latin << QStringLiteral("Zed shop");
            // The empty sheet gets a name of its own, so its picture does not replace the full
            // one.
            test::checkedPicture(sheet, QStringLiteral("tidy-sheet") + (empty ? QStringLiteral("-empty") : QString()) + suffix, check);
            sheet->dismiss();
        }
    });
}
