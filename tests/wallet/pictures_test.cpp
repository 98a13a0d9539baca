// Pictures of the card editor and the bank import sheet in both languages and looks, each with
// what a person would read on it.
#include "WalletFiles.h"
#include "WalletVault.h"

#include "import/ImportVault.h"
#include "design/controls/QNButton.h"
#include "design/controls/QNChip.h"
#include "design/tokens/QNColor.h"
#include "wallet/BankImportSheet.h"
#include "wallet/CardEditorSheet.h"
#include "wallet/CardFace.h"
#include "wallet/KindMenu.h"

#include <QComboBox>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <iostream>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>

using namespace wallettest;

namespace {

using Pictures = WalletVault;

// Direction and look are set before the sheet is shown, so its first layout already uses them.
// This one hands the shown sheet to importtest::wholeColumn(), where asItIs() calls the sheet's
// own fit(); a test that asks what is in view needs asItIs().
template <class S> S* shown(S* sheet, bool arabic, QNLook look)
{
    sheet->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
    QN::setLook(sheet, look);
    // The qualified call picks QWidget's show() even if the sheet's class declares one of its own.
    sheet->QWidget::show();
    importtest::wholeColumn(sheet);
    return sheet;
}

// Shown as the sheet shows itself: its own height, no taller than the screen allows.
template <class S> S* asItIs(S* sheet, bool arabic, QNLook look)
{
    sheet->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
    QN::setLook(sheet, look);
    sheet->QWidget::show();
    // fit() comes after the direction, the look and the showing, so the height is worked out for
    // the text as it will be drawn. The pause then lets the layout settle before a caller measures
    // positions.
    sheet->fit();
    test::settle(50);
    return sheet;
}

// Whether the whole of `view` lies inside what the sheet's scrolling column shows now.
bool inView(Sheet* sheet, QWidget* view)
{
    // A sheet without a scroll area, a null view or a hidden view counts as not in view, so a
    // check line that was never shown fails the test too.
    auto* area = sheet->findChild<QScrollArea*>();
    if (!area || !view || view->isHidden())
        return false;
    // Positions are taken relative to the viewport, so they move with the scroll bar: a view
    // scrolled off the top gets a negative y. The whole rectangle must fit. In a viewport 600
    // high, a view at y 580 with height 40 ends at 620 and fails, though half of it can be seen.
    const QRect shown(view->mapTo(area->viewport(), QPoint(0, 0)), view->size());
    if (!area->viewport()->rect().contains(shown))
        std::cerr << "shown " << shown.y() << "+" << shown.height() << " in " << area->viewport()->height() << " bar " << area->verticalScrollBar()->value() << "/" << area->verticalScrollBar()->maximum() << "\n";
    return area->viewport()->rect().contains(shown);
}

// Every kind's name has room in the kind menu as the sheet lays it out.
void kindNamesFit(CardEditorSheet* sheet)
{
    // The cast is unchecked, so the sheet's kind menu has to be a KindMenu.
    auto* menu = static_cast<KindMenu*>(sheet->kindMenu());
    for (int i = 0; i < menu->count(); ++i) {
        const QRect room = menu->nameRoom();
        // The name is measured in the menu's own font and as the menu holds it, so each language
        // is tested with its own words. A name exactly as wide as the room passes.
        EXPECT_GE(room.width(), menu->fontMetrics().horizontalAdvance(menu->itemText(i))) << menu->itemText(i).toStdString();
        // On the trailing side of the symbol, inside the menu.
        EXPECT_TRUE(menu->rect().contains(room));
        // Right to left, the symbol sits at the right edge and the name must end before it: in a
        // menu 200 wide with a 20 wide icon, the room's right edge has to be below 180.
        if (menu->layoutDirection() == Qt::RightToLeft)
            EXPECT_LT(room.right(), menu->width() - menu->iconSize().width());
    }
}

} // namespace

TEST_F(Pictures, TheCardEditorAndTheBankSheetShowWhatTheyReadWithoutScrolling)
{
    // The folder is deleted with this object, so it is made outside the passes and its files serve
    // every language and look.
    QTemporaryDir folder;
    const QString card = folder.filePath(QStringLiteral("card.png"));
    ASSERT_TRUE(drawn({{120, QStringLiteral("4242 4242 4242 4242")}, {260, QStringLiteral("VALID THRU 09/31")},
                          {400, QStringLiteral("JANE DOE")}})
                    .save(card));
    // Two files, each with its own bank.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        // An ASSERT cannot stand here, because it returns nothing and this lambda returns a
        // string.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The file is closed and its bytes written out as the local QFile goes away on return,
        // before the sheet reads it by this path.
        return file.fileName();
    };
    const QStringList details {write(QStringLiteral("monzo.txt"),
                                   "Monzo\nSort code 04-00-04\nAccount number 12345678\nName: Jane Smith\nSavings\n"
                                   "Sort code 20-32-06\nAccount number 87654321\n"),
        write(QStringLiteral("barclays.txt"), "IBAN GB33 BUKB 2020 1555 5555 55\n")};
    test::inEachLanguageAndLook([&](bool arabic, QNLook look, const QString& suffix) {
        OffScreen::setOn(true);
        CardEditorSheet* editor = CardEditorSheet::present(VaultCardKind::bank, nullptr, {});
        lastSheet<CardEditorSheet>();
        // The sheet is fitted while still empty and the test does not fit it again, so the later
        // checks see what reading does to an open sheet.
        asItIs(editor, arabic, look);
        test::runTask(editor->read({CardReader::Picture {card, {}}}));
        test::settle(50);
        // Fields are looked up by their English names in both languages; only the text on show is
        // translated.
        EXPECT_EQ(editor->input(QStringLiteral("Card number"))->text(), QStringLiteral("4242 4242 4242 4242"));
        EXPECT_TRUE(editor->checkLine()->text().contains(arabic ? QStringLiteral("Visa: الرقم صحيح.") : QStringLiteral("Visa: the number checks out.")))
            << editor->checkLine()->text().toStdString();
        EXPECT_TRUE(inView(editor, editor->checkLine())) << "the check line is below the fold" << suffix.toStdString();
        EXPECT_TRUE(editor->mainButton()->isVisible());
        kindNamesFit(editor);
        test::ViewCheck check;
        check.latin << QStringLiteral("Jane Doe") << QStringLiteral("JANE DOE") << QStringLiteral("Visa");
        test::checkedPicture(editor, QStringLiteral("card-editor-read") + suffix, check);
        editor->dismiss();

        BankImportSheet* bank = BankImportSheet::present(nullptr, {});
        lastSheet<BankImportSheet>();
        asItIs(bank, arabic, look);
        test::runTask(bank->read(details));
        test::settle(50);
        // Two accounts come from the first file and one from the second. A wrong count leaves this
        // pass here, ahead of last(), which needs a list that is not empty.
        ASSERT_EQ(bank->found().size(), 3);
        EXPECT_TRUE(inView(bank, bank->heading())) << "the heading is below the fold" << suffix.toStdString();
        EXPECT_TRUE(inView(bank, bank->ticks().last())) << "the last account is below the fold" << suffix.toStdString();
        // The list still holds the editor's words and grows for the bank sheet. The pattern
        // accepts Monzo and Savings joined by a spaced middle dot or by an Arabic comma and a
        // space.
        check.latin << QStringLiteral("Monzo") << QStringLiteral("Jane Smith") << QStringLiteral("Savings") << QStringLiteral("Barclays")
                    << QStringLiteral("re:Monzo( \\x{00b7} |\\x{060c} )Savings") << QStringLiteral("IBAN");
        test::checkedPicture(bank, QStringLiteral("bank-import-read") + suffix, check);
        bank->dismiss();
        OffScreen::setOn(false);
        // Cleared so that the next pass does not start with a pointer to a sheet already
        // dismissed.
        OffScreen::setLastSheet(nullptr);
    });
}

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
        // Setting text from code does not emit textEdited as typing does, so the test calls
        // collect() itself, after the last field and before the check.
        editor->collect();
        editor->check(true);
        shown(editor, arabic, look);
        // The card shows its number in full, regrouped, and the check line says what is wrong.
        EXPECT_EQ(editor->input(QStringLiteral("Card number"))->text(), QStringLiteral("4242 4242 4242 4242"));
        EXPECT_TRUE(editor->face()->reveal());
        EXPECT_FALSE(editor->checkLine()->isHidden());
        // One line break means exactly two lines. The number passes its check digit, while 01/20
        // is in the past.
        EXPECT_EQ(editor->checkLine()->text().count(QLatin1Char('\n')), 1);
        // The direction was set on the sheet alone; the face inherits it as a child widget.
        EXPECT_EQ(editor->face()->layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);
        // One list serves all three pictures of the pass, so it already names words that only the
        // bank sheet shows.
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
        // The callback is called by hand with the index just selected; the two must agree for the
        // face to match the choice.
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
        // Called by hand once the box is filled. The text is a single line split by bars and names
        // the bank once, yet has to give two accounts.
        bank->pasted();
        shown(bank, arabic, look);
        EXPECT_EQ(bank->found().size(), 2);
        // English is compared up to the full stop, count included; Arabic only up to the words
        // before the count.
        EXPECT_TRUE(bank->heading()->text().startsWith(arabic ? QStringLiteral("عُثر على ") : QStringLiteral("Found 2 accounts.")));
        test::checkedPicture(bank, QStringLiteral("bank-import") + suffix, check);
        bank->dismiss();
        OffScreen::setOn(false);
        OffScreen::setLastSheet(nullptr);
    });
}
