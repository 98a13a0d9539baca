// Pictures of the password import sheet (an export watched for, with the coach beside it) and of
// the API-key sheet (found, done), in English and Arabic, dark and light. Every folder's install
// step runs first, as in main(), so the sheets hold what the application gives them: the brands'
// logos of the sources and services, and the next steps the main view can take.
#include "assembly/Assembled.h"
#include "import/ImportDesk.h"
#include "import/ImportVault.h"
#include "import/KeysPage.h"
#include "support/Pictures.h"

#include "core/apikeys/VaultKeys.h"
#include "design/windows/OffScreen.h"
#include "import/KeysSheet.h"
#include "import/sheets/Coach.h"
#include "import/sheets/ImportSheet.h"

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

} // namespace importpictures
