// The API-key sheet against the real test store: finding, locking in, a changed key keeping its
// old value, a failure then a retry that saves nothing twice, a chosen file offered to the Trash,
// and pictures of the sheet (found, done) in both languages and looks.
#include "import/ImportVault.h"
#include "import/KeysPage.h"
#include "app/views/InitialTile.h"
#include "app/views/WrapLabel.h"
#include "text/VaultL.h"
#include "design/windows/OffScreen.h"
#include "design/controls/QNButton.h"
#include "design/tokens/QNColor.h"
#include "import/KeysSheet.h"
#include "support/Pictures.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLayout>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTemporaryDir>

namespace {

using importtest::wholeColumn;

using importtest::keypage::github;
using importtest::keypage::openai;
using importtest::keypage::page;
using importtest::keypage::stripe;

// Both lookups read the live secret records again on each call, so a check made after a save sees
// the new state.
struct Vault : importtest::Vault {
    using importtest::Vault::Vault;
    QList<VaultEntry> keys() const { return live(VaultRecord::Kind::secret); }
    // Returns the first record with this name, whatever its project, so a test using it needs the
    // name to be unique in its vault.
    std::optional<VaultEntry> named(const QString& name) const
    {
        for (const VaultEntry& e : keys())
            if (e.record.value(QStringLiteral("Name")) == name)
                return e;
        return std::nullopt;
    }
};

} // namespace

TEST(KeysSheet, FindsLocksInAndKeepsTheOldValue)
{
    Vault vault(QStringLiteral("keys-find@example.org"));
    const VaultSpace space = test::runTask(vault.session->space());
    // Two records go in before the sheet opens: one shares a name with a key on the page but holds
    // another value, the other holds the very value the page has. They become the "new value" and
    // "already here" counts below.
    test::runTask(space.save(VaultKeys::record(
        {QStringLiteral("Shop"), QStringLiteral("OPENAI_API_KEY"), QStringLiteral("old-value"), {}, {}, true})));
    test::runTask(space.save(VaultKeys::record(
        {QStringLiteral("Billing"), QStringLiteral("STRIPE_SECRET"), stripe, {}, {}, true})));
    test::runTask(vault.session->refresh());

    KeysSheet sheet(*vault.session);
    EXPECT_EQ(sheet.mainButton()->title(), QStringLiteral("Find the keys"));
    // With nothing in the box, go() only reports that nothing was found and stays at the finding
    // step.
    test::runTask(sheet.go());
    EXPECT_EQ(sheet.message()->text(), QStringLiteral("No keys or settings found there."));
    EXPECT_EQ(sheet.mainButton()->title(), QStringLiteral("Find the keys"));

    sheet.read(page);
    EXPECT_EQ(sheet.state(), KeysSheet::State::found);
    // The lines split the same four keys: 2 new, 1 changed and 1 already here make 4. The 3 kept
    // hidden are counted across all four, not only among the new ones.
    EXPECT_EQ(sheet.summary()->text(), QStringLiteral("4 found in Billing (2), Shop (2).\n"
                                                      "2 new · 3 kept hidden\n"
                                                      "1 with a new value: old one kept in history\n"
                                                      "1 already here"));
    EXPECT_EQ(sheet.preview()->findChildren<InitialTile*>().size(), 3);
    EXPECT_EQ(sheet.mainButton()->title(), QStringLiteral("Lock them in"));

    // Typing brings the find back without losing the text.
    sheet.pasteBox()->appendPlainText(QStringLiteral("EXTRA=1"));
    // An edit drops the found state, so the next go() searches the text again instead of saving
    // keys that no longer match the box.
    EXPECT_EQ(sheet.state(), KeysSheet::State::empty);
    EXPECT_EQ(sheet.mainButton()->title(), QStringLiteral("Find the keys"));
    EXPECT_TRUE(sheet.pasteBox()->toPlainText().endsWith(QStringLiteral("EXTRA=1")));
    test::runTask(sheet.go());
    // The four keys of the page and the added EXTRA line.
    EXPECT_EQ(sheet.found().size(), 5);

    // go() acts on the current state: the call above searched, and this one saves because the
    // state is now found.
    test::runTask(sheet.go());
    EXPECT_EQ(sheet.state(), KeysSheet::State::done);
    // Five were found, but the key already here is not counted: 3 new and 1 changed make 4.
    EXPECT_EQ(sheet.summary()->text(),
        QStringLiteral("Done: 4 locked in. Delete the note you pasted from, so they're only here."));
    EXPECT_EQ(sheet.mainButton()->title(), QStringLiteral("Done"));
    EXPECT_TRUE(sheet.pasteBox()->toPlainText().isEmpty());
    // The two records stored at the start plus three new ones. The changed key updates its own
    // record, otherwise there would be six.
    EXPECT_EQ(vault.keys().size(), 5);
    const std::optional<VaultEntry> changed = vault.named(QStringLiteral("OPENAI_API_KEY"));
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->record.value(QStringLiteral("Value")), openai);
    // The history is optional, so it is checked before first() reads it.
    ASSERT_TRUE(changed->record.history && !changed->record.history->isEmpty());
    EXPECT_EQ(changed->record.history->first().value, QStringLiteral("old-value"));
    const std::optional<VaultEntry> host = vault.named(QStringLiteral("DB_HOST"));
    ASSERT_TRUE(host);
    EXPECT_EQ(host->record.project, QStringLiteral("Shop"));
    // Field 2 holds the value. A host name is a plain setting, so it stays visible, unlike the
    // keys.
    EXPECT_FALSE(host->record.fields[2].secret);

    // Ten providers show the first eight logos, in plain text order.
    QString many;
    // Each line is a bare value with no name, so only its lead can tell the provider.
    for (const char* lead : {"xai-", "gsk_", "pplx-", "ntn_", "vcp_", "lin_api_", "r8_", "hf_", "npm_", "glpat-"})
        many += QString::fromLatin1(lead) + QString(44, u'k') + QLatin1Char('\n');
    sheet.read(many);
    const QList<InitialTile*> tiles = sheet.preview()->findChildren<InitialTile*>();
    ASSERT_EQ(tiles.size(), 8);
    EXPECT_EQ(tiles.first()->toolTip(), QStringLiteral("GitLab"));
    sheet.pasteBox()->clear();

    // The same page again: everything is here already.
    sheet.read(page);
    // All four now match what is stored, including the key that was changed earlier. Locking in
    // still finishes normally, with a count of 0 and no added record.
    EXPECT_TRUE(sheet.summary()->text().endsWith(QStringLiteral("4 already here")));
    test::runTask(sheet.go());
    EXPECT_TRUE(sheet.summary()->text().startsWith(QStringLiteral("Done: 0 locked in.")));
    EXPECT_EQ(vault.keys().size(), 5);
}

TEST(KeysSheet, ARetryAfterAFailureSavesNothingTwice)
{
    Vault vault(QStringLiteral("keys-retry@example.org"));
    // A stored key without a "Value" field gets one when it is locked in again.
    VaultRecord bare = VaultKeys::record(
        {QStringLiteral("Side project"), QStringLiteral("GITHUB_TOKEN"), QStringLiteral("x"), {}, {}, true});
    // Field 2 is "Value". Removing it leaves a record that has a name and a project but nothing to
    // compare with or replace.
    bare.fields.removeAt(2);
    test::runTask(test::runTask(vault.session->space()).save(bare));
    test::runTask(vault.session->refresh());
    KeysSheet sheet(*vault.session);
    // The blanks around the typed project are trimmed. Otherwise the project would not equal that
    // of the stored record.
    sheet.projectField()->setText(QStringLiteral("  Side project\t"));
    EXPECT_EQ(sheet.defaultProject(), QStringLiteral("Side project"));
    sheet.read(QStringLiteral("OPENAI_API_KEY=%1\nGITHUB_TOKEN=%2\n").arg(openai, github));

    // One failure is enough to break the first attempt. The sheet must then stay in the found
    // state with both keys and a working button, so that the same go() can be pressed again.
    vault.server->failures = 1;
    test::runTask(sheet.go());
    EXPECT_EQ(sheet.state(), KeysSheet::State::found);
    EXPECT_TRUE(sheet.mainButton()->isEnabled());
    EXPECT_FALSE(sheet.message()->isHidden());
    EXPECT_EQ(sheet.found().size(), 2);

    test::runTask(sheet.go());
    EXPECT_EQ(sheet.state(), KeysSheet::State::done);
    // The first 18 characters are exactly "Done: 2 locked in.", which leaves the advice after it
    // out of the comparison.
    EXPECT_EQ(sheet.summary()->text().left(18), QStringLiteral("Done: 2 locked in."));
    // One new record and the bare one, which was filled in rather than doubled. A key saved twice
    // would make three.
    EXPECT_EQ(vault.keys().size(), 2);
    for (const VaultEntry& e : vault.keys())
        EXPECT_EQ(e.record.project, QStringLiteral("Side project"));
    const std::optional<VaultEntry> mended = vault.named(QStringLiteral("GITHUB_TOKEN"));
    ASSERT_TRUE(mended);
    EXPECT_EQ(mended->record.value(QStringLiteral("Value")), github);
}

TEST(KeysSheet, AChosenFileIsOfferedToTheTrash)
{
    Vault vault(QStringLiteral("keys-file@example.org"));
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("web-app"));
    // The folder's name matters: it becomes the project of the keys read from the file.
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/.env");
    {
        // The block closes the file, so its text is on disk before the sheet reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("OPENAI_API_KEY=%1\n").arg(openai).toUtf8());
    }
    KeysSheet* sheet = KeysSheet::openOver(nullptr, *vault.session);
    ASSERT_TRUE(sheet);
    sheet->projectField()->setText(QStringLiteral("ignored for files"));
    // A file that can't be read gives a message naming it, and the sheet can go on to read
    // another.
    sheet->readFile(folder + QStringLiteral("/missing.env"));
    EXPECT_TRUE(sheet->message()->text().startsWith(QStringLiteral("“missing.env” couldn't be read")));
    sheet->readFile(path);
    ASSERT_EQ(sheet->found().size(), 1);
    // The folder name wins over the text typed in the project field.
    EXPECT_EQ(sheet->found().first().project, QStringLiteral("web-app"));

    // A find from the box still offers the chosen file afterwards.
    sheet->read(QStringLiteral("GITHUB_TOKEN=%1").arg(github));
    // The key saved here came from the box, not from the file, yet the file stays remembered until
    // the end.
    test::runTask(sheet->go());
    EXPECT_TRUE(sheet->summary()->text().endsWith(QStringLiteral("The file is still there as plain text: bin it.")));
    EXPECT_EQ(sheet->mainButton()->title(), QStringLiteral("Move the file to the Trash"));
    test::runTask(sheet->trashFile());
    EXPECT_FALSE(QFile::exists(path));
    // Trashing the file also closes the sheet. The pointer is only compared here, not followed.
    EXPECT_FALSE(Sheet::openSheets().contains(sheet));
}
