// Pictures of the password import sheet (an export watched for, with the coach beside it), of the
// API-key sheet (found, done) and of the notes sheet (found, done, reading), in English and
// Arabic, dark and light. Every folder's install
// step runs first, as in main(), so the sheets hold what the application gives them: the brands'
// logos of the sources and services, and the next steps the main view can take.
#include "assembly/Assembled.h"
#include "import/ImportDesk.h"
#include "import/ImportVault.h"
#include "import/KeysPage.h"
#include "import/NotesVault.h"
#include "support/Pictures.h"

#include "app/views/WrapLabel.h"
#include "core/apikeys/VaultKeys.h"
#include "design/windows/OffScreen.h"
#include "import/KeysSheet.h"
#include "import/sheets/ActivityView.h"
#include "import/sheets/Coach.h"
#include "import/sheets/ImportSheet.h"
#include "import/sheets/NotesImportSheet.h"
#include "text/Isolate.h"
#include "text/VaultL.h"

#include <QDir>

// A namespace of this file's own: the suite's files may be compiled as one unit.
namespace importpictures {

using Source = VaultImport::Source;
using importtest::wholeColumn;

TEST(ImportSheet, Pictures)
{
    test::assembled();
    importtest::Vault vault(QStringLiteral("import-pictures@example.org"));
    // Nothing installed, and the pages the sheet opens are noted, not opened.
    importtest::Desk desk;
    test::inEachLanguageAndLook([&](bool arabic, QNLook look, const QString& suffix) {
        OffScreen::setOn(true);
        ImportSheet* sheet = ImportSheet::openOver(nullptr, *vault.session);
        OffScreen::setOn(false);
        sheet->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        QN::setLook(sheet, look);
        OffScreen::setOn(true);
        sheet->Sheet::present(nullptr); // paints the ground again under the look just set
        OffScreen::setOn(false);
        sheet->show();
        sheet->pickSource(Source::google);
        sheet->openForMe();
        importtest::wholeColumn(sheet);
        // The apps' own names stay as written.
        test::ViewCheck watching;
        watching.latin << QStringLiteral("re:(1Password|Apple|Bitwarden|Edge|Firefox|Google|LastPass|Chrome|Brave|Dashlane|Keeper|Proton Pass|Enpass|NordPass|KeePass(XC)?)");
        test::checkedPicture(sheet, QStringLiteral("import-sheet-watching") + suffix, watching);
        Coach::shared().setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        QN::setLook(&Coach::shared(), look);
        test::checkedPicture(&Coach::shared(), QStringLiteral("import-coach") + suffix);
        sheet->dismiss();
        OffScreen::setLastSheet(nullptr); // the next suite starts with none
    });
}

TEST(KeysSheet, Pictures)
{
    test::assembled();
    importtest::Vault vault(QStringLiteral("keys-pictures@example.org"));
    const VaultSpace space = test::runTask(vault.session->space());
    // In Arabic the numbers are shaped as the application shapes them.
    test::inEachLanguageAndLook([&](bool arabic, QNLook look, const QString& suffix) {
        // Each round starts from the same vault: one stored key whose value the page changes.
        for (const VaultEntry& e : vault.live(VaultRecord::Kind::secret))
            test::runTask(space.trash(e));
        test::runTask(space.save(VaultKeys::record(
            {QStringLiteral("Shop"), QStringLiteral("OPENAI_API_KEY"), QStringLiteral("old-value"), {}, {}, true})));
        test::runTask(vault.session->refresh());
        auto* sheet = new KeysSheet(*vault.session);
        sheet->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        QN::setLook(sheet, look);
        OffScreen::setOn(true);
        sheet->Sheet::present(nullptr);
        OffScreen::setOn(false);
        sheet->show();
        sheet->read(importtest::keypage::page);
        wholeColumn(sheet);
        test::checkedPicture(sheet, QStringLiteral("keys-sheet-found") + suffix);
        test::runTask(sheet->go());
        EXPECT_EQ(sheet->state(), KeysSheet::State::done);
        wholeColumn(sheet);
        test::checkedPicture(sheet, QStringLiteral("keys-sheet-done") + suffix);
        sheet->dismiss();
    });
}

TEST(NotesImportSheet, Pictures)
{
    const QList<VaultNotes::Note> read {{QStringLiteral("Passwords"),
        QStringLiteral("Bank\npassword: bare-pw\n\nMail\nusername: me@mail.example\npassword: Tr0ub4dor-&3\n\nDoor\nPIN: 4821\n")}};
    test::assembled();
    int round = 0;
    test::inEachLanguageAndLook([&](bool arabic, QNLook look, const QString& suffix) {
        // Each round on a vault of its own, where only the bank login is stored (unlabelled).
        importtest::Notes notes(QStringLiteral("notes-pictures-%1@example.org").arg(++round));
        VaultL::setArabicForTesting(arabic);
        notes.vault.save(importtest::login(QStringLiteral("Bank"), QStringLiteral("bare-pw")));
        OffScreen::setOn(true);
        NotesImportSheet* sheet = notes.sheet();
        sheet->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        QN::setLook(sheet, look);
        sheet->Sheet::present(nullptr);
        OffScreen::setOn(false);
        sheet->QWidget::show();
        sheet->readNotes(read);
        importtest::wholeColumn(sheet);
        test::ViewCheck check;
        check.latin << QStringLiteral("Bank") << QStringLiteral("Door") << QStringLiteral("Mail");
        test::checkedPicture(sheet, QStringLiteral("notes-sheet-found") + suffix, check);
        test::runTask(sheet->bringIn());
        importtest::wholeColumn(sheet);
        test::checkedPicture(sheet, QStringLiteral("notes-sheet-done") + suffix);
        // A long reading of chosen files shows the file it is on.
        sheet->showReading(12, QDir::homePath() + QStringLiteral("/Documents/notes/bank.txt"));
        importtest::wholeColumn(sheet);
        EXPECT_EQ(sheet->activity()->title()->text(),
            arabic ? QStringLiteral("جارٍ قراءة ملاحظاتك") : QStringLiteral("Reading your notes"));
        EXPECT_EQ(sheet->activity()->detail()->text(), VaultL::isolated(QStringLiteral("~/Documents/notes/bank.txt")));
        EXPECT_EQ(sheet->activity()->count()->text(), arabic ? QStringLiteral("جارٍ قراءة الملف") : QStringLiteral("Reading file"));
        test::picture(sheet, QStringLiteral("notes-sheet-reading") + suffix);
        sheet->dismiss();
        OffScreen::setLastSheet(nullptr); // the next suite starts with none
    });
}

} // namespace importpictures
