// Pictures of the card editor and the bank import sheet in both languages and looks, each with
// what a person would read on it.
#include "WalletVault.h"

#include "import/ImportVault.h"
#include "design/controls/QNButton.h"
#include "design/controls/QNChip.h"
#include "design/tokens/QNColor.h"
#include "wallet/BankImportSheet.h"
#include "wallet/CardEditorSheet.h"
#include "wallet/CardFace.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

using namespace wallettest;

namespace {

using Pictures = WalletVault;

template <class S> S* shown(S* sheet, bool arabic, QNLook look)
{
    sheet->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
    QN::setLook(sheet, look);
    sheet->QWidget::show();
    importtest::wholeColumn(sheet);
    return sheet;
}

} // namespace

TEST_F(Pictures, TheCardEditorAndTheBankImport)
{
    test::inEachLanguageAndLook([&](bool arabic, QNLook look, const QString& suffix) {
        OffScreen::setOn(true);
        CardEditorSheet* editor = CardEditorSheet::present(VaultCardKind::bank, nullptr, {});
        lastSheet<CardEditorSheet>();
        editor->bankBox()->setEditText(QStringLiteral("Monzo"));
        editor->input(QStringLiteral("Name on card"))->setText(QStringLiteral("Jane Doe"));
        editor->input(QStringLiteral("Card number"))->setText(QStringLiteral("4242424242424242"));
        editor->input(QStringLiteral("Expires"))->setText(QStringLiteral("01/20"));
        editor->collect();
        editor->check(true);
        shown(editor, arabic, look);
        // The card shows its number in full, regrouped, and the check line says what is wrong.
        EXPECT_EQ(editor->input(QStringLiteral("Card number"))->text(), QStringLiteral("4242 4242 4242 4242"));
        EXPECT_TRUE(editor->face()->reveal());
        EXPECT_FALSE(editor->checkLine()->isHidden());
        EXPECT_EQ(editor->checkLine()->text().count(QLatin1Char('\n')), 1);
        EXPECT_EQ(editor->face()->layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);
        test::ViewCheck check;
        check.latin << QStringLiteral("Jane Doe") << QStringLiteral("Jane Smith") << QStringLiteral("Monzo") << QStringLiteral("Savings")
                    << QStringLiteral("re:Monzo( \\x{00b7} |\\x{060c} )Savings");
        test::checkedPicture(editor, QStringLiteral("card-editor") + suffix, check);
        editor->dismiss();

        CardEditorSheet* passport = CardEditorSheet::present(VaultCardKind::passport, nullptr, {});
        lastSheet<CardEditorSheet>();
        passport->input(QStringLiteral("Full name"))->setText(QStringLiteral("Jane Doe"));
        passport->input(QStringLiteral("Number"))->setText(QStringLiteral("925076473"));
        passport->shape()->select(1, false);
        passport->shape()->onChange(1);
        passport->collect();
        shown(passport, arabic, look);
        EXPECT_TRUE(passport->face()->upright());
        EXPECT_TRUE(passport->turnButton()->isHidden());
        test::checkedPicture(passport, QStringLiteral("card-editor-passport") + suffix, check);
        passport->dismiss();

        BankImportSheet* bank = BankImportSheet::present(nullptr, {});
        lastSheet<BankImportSheet>();
        bank->pasteBox()->setText(QStringLiteral("Monzo | Sort code 04-00-04 | Account number 12345678 | Name: Jane Smith | "
                                                 "Savings | Sort code 20-32-06 | Account number 87654321"));
        bank->pasted();
        shown(bank, arabic, look);
        EXPECT_EQ(bank->found().size(), 2);
        EXPECT_TRUE(bank->heading()->text().startsWith(arabic ? QStringLiteral("عُثر على ") : QStringLiteral("Found 2 accounts.")));
        test::checkedPicture(bank, QStringLiteral("bank-import") + suffix, check);
        bank->dismiss();
        OffScreen::setOn(false);
        OffScreen::setLastSheet(nullptr);
    });
}
