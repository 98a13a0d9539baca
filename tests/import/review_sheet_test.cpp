// The import review sheet against the real test store: opening, the column step's rules, the
// review's filters and counts, 400 items in pages, Keep all, a failed save and its retry, and
// pictures of both steps in both languages and looks.
#include "app/views/WrapLabel.h"
#include "core/import/VaultImportColumns.h"
#include "design/controls/QNButton.h"
#include "design/controls/QNChip.h"
#include "design/tokens/QNColor.h"
#include "design/windows/OffScreen.h"
#include "import/ImportVault.h"
#include "import/sheets/ImportReviewSheet.h"
#include "support/Pictures.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QScrollArea>

namespace {

using Target = VaultImportColumns::Target;
using Choice = VaultImportItem::Choice;

// The result is null when the text holds nothing to bring in. The number behind done is written
// when the import finishes, so tests start it at -1 to see whether that happened; it must outlive
// the sheet.
ImportReviewSheet* open(importtest::Vault& vault, const QString& text, int* done = nullptr)
{
    return ImportReviewSheet::present(
        text, QStringLiteral("export.csv"), nullptr,
        [done](int count) {
            if (done)
                *done = count;
        },
        *vault.session);
}

// The range excludes its end: logins(0, 400) gives 400 rows. The number goes into the site,
// address, user and password alike, so no two rows are copies of one account.
QString logins(int from, int to)
{
    QString text = QStringLiteral("name,url,username,password\n");
    for (int i = from; i < to; ++i)
        text += QStringLiteral("Site %1,https://site%1.example,user%1,pw-%1-secret\n").arg(i);
    return text;
}

QString samplesOf(ImportReviewSheet* sheet, int column)
{
    // The samples label sits beside the column's heading, inside its card.
    auto* popup = sheet->content()->findChild<QComboBox*>(QStringLiteral("column%1").arg(column));
    // The samples are found by position, as the second wrapping label in the card. With fewer than
    // two the result is empty, so a comparison fails instead of reading past the end of the list.
    const auto labels = popup->parentWidget()->findChildren<WrapLabel*>();
    return labels.size() >= 2 ? labels[1]->text() : QString();
}

// The vault's own login for Mail, user "me", with this password.
VaultRecord mailLogin(const QString& password)
{
    VaultRecord stored;
    stored.kind = VaultRecord::Kind::login;
    stored.title = QStringLiteral("Mail");
    stored.fields = {{QStringLiteral("Username"), QStringLiteral("me")}, {QStringLiteral("Password"), password, true},
        {QStringLiteral("Website"), QStringLiteral("https://mail.example")}};
    return stored;
}

} // namespace

TEST(ImportReviewSheet, ColumnsStepRules)
{
    importtest::Vault vault(QStringLiteral("review-columns@example.org"));
    // A heading row without data leaves nothing to review, so no sheet is made.
    EXPECT_EQ(open(vault, QStringLiteral("name,url,username,password\n")), nullptr);
    ImportReviewSheet* sheet = open(vault, logins(0, 1));
    ASSERT_TRUE(sheet);
    // In these numbers step 2 is the choice of columns and step 3 the review.
    EXPECT_EQ(sheet->step(), 2);
    // The targets are guessed from the names in the heading row, one for each column in the file's
    // order, and the column numbers used below start from zero.
    EXPECT_EQ(sheet->mapping(), (QList<Target> {Target::title, Target::website, Target::username, Target::password}));
    EXPECT_EQ(sheet->mainButton()->title(), QStringLiteral("Next: review 1"));
    EXPECT_TRUE(sheet->backButton()->isHidden());
    // The sample has eight dots although pw-0-secret has eleven characters, so the dots do not
    // give away the password's length.
    EXPECT_EQ(samplesOf(sheet, 3), QString(8, QChar(0x2022)));
    EXPECT_EQ(samplesOf(sheet, 2), QStringLiteral("user0"));

    // A second password column moves the first to Leave out; its samples show again.
    sheet->columnChanged(2, Target::password);
    EXPECT_EQ(sheet->mapping()[3], Target::skip);
    EXPECT_EQ(samplesOf(sheet, 2), QString(8, QChar(0x2022)));
    EXPECT_EQ(samplesOf(sheet, 3), QStringLiteral("pw-0-secret"));
    // The earlier password column stays at Leave out and does not return by itself. No column
    // holds passwords now, so going on is barred and the count line says what to choose.
    sheet->columnChanged(2, Target::skip);
    EXPECT_FALSE(sheet->mainButton()->isEnabled());
    EXPECT_EQ(sheet->countLine()->text(), QStringLiteral("Choose which column holds the passwords."));
    sheet->dismiss();
}

// The column step counts its rows with the noun's form for the number, in both languages.
TEST(ImportReviewSheet, CountsItsRowsInEachLanguage)
{
    importtest::Vault vault(QStringLiteral("review-count@example.org"));
    struct Case {
        bool arabic;
        int rows;
        QString says;
    };
    // Arabic has separate forms for one, two, a few and larger numbers, so 1, 2, 3 and 12 are
    // tried. For one and two the noun carries the number and no digit is written; English needs
    // two cases.
    for (const Case& c : {Case {false, 1, QStringLiteral("1 row.")}, Case {false, 3, QStringLiteral("3 rows.")},
             Case {true, 1, QStringLiteral("صف واحد.")}, Case {true, 2, QStringLiteral("صفان.")},
             Case {true, 3, QStringLiteral("3 صفوف.")}, Case {true, 12, QStringLiteral("12 صفاً.")}}) {
        // The language is set before the sheet opens, since its texts are written then.
        VaultL::setArabicForTesting(c.arabic);
        ImportReviewSheet* sheet = open(vault, logins(0, c.rows));
        ASSERT_TRUE(sheet);
        auto* sub = sheet->findChild<QLabel*>(QStringLiteral("sheetSubheading"));
        ASSERT_TRUE(sub);
        EXPECT_TRUE(sub->text().contains(c.says)) << sub->text().toStdString();
        sheet->dismiss();
    }
    VaultL::setArabicForTesting(std::nullopt);
}

TEST(ImportReviewSheet, ReviewFiltersPagesAndBringsInEverything)
{
    importtest::Vault vault(QStringLiteral("review-many@example.org"));
    int done = -1;
    ImportReviewSheet* sheet = open(vault, logins(0, 400), &done);
    ASSERT_TRUE(sheet);
    test::runTask(sheet->next());
    EXPECT_EQ(sheet->step(), 3);
    // Nothing is in the vault and no two rows are copies, so the review opens on the full list.
    // With something to decide it opens on filter 1, as the retry test shows.
    EXPECT_EQ(sheet->filter(), 0); // nothing needs the person
    EXPECT_EQ(sheet->cardCount(), ImportReviewSheet::mostCards);
    // Cards stop at 300, leaving 100 of the 400 without one. They are still brought in with their
    // preset choice, and this line is where the person learns of it.
    EXPECT_EQ(sheet->closingLine(), QStringLiteral("and 100 more, brought in as chosen"));
    sheet->setFilter(1);
    EXPECT_EQ(sheet->cardCount(), 0);
    EXPECT_EQ(sheet->closingLine(), QStringLiteral("Nothing here."));
    sheet->setFilter(2);
    EXPECT_EQ(sheet->cardCount(), 300);
    // The count covers the whole import, whatever filter is set and however many cards are built.
    EXPECT_EQ(sheet->countLine()->text(), QStringLiteral("400 will come in · 0 skipped · nothing in your Rariv is removed"));

    // Skipping all disables the button; choosing again brings in all four hundred.
    for (int i = 0; i < 400; ++i)
        sheet->choose(i, Choice::skip);
    EXPECT_FALSE(sheet->mainButton()->isEnabled());
    EXPECT_EQ(sheet->countLine()->text(), QStringLiteral("0 will come in · 400 skipped · nothing in your Rariv is removed"));
    for (int i = 0; i < 400; ++i)
        sheet->choose(i, Choice::add);
    test::runTask(sheet->next());
    // The callback gets the number brought in, and the vault agrees: the cards' limit does not cut
    // the import.
    EXPECT_EQ(done, 400);
    EXPECT_EQ(vault.live(VaultRecord::Kind::login).size(), 400);
}

TEST(ImportReviewSheet, NeedsYouCopiesAndARetryThatSavesNothingTwice)
{
    importtest::Vault vault(QStringLiteral("review-retry@example.org"));
    // The same account is in the file with another password, which makes that row a change to a
    // stored login rather than a new one.
    vault.save(mailLogin(QStringLiteral("old")));

    // Six rows become three items: Mail is changed, the three Shop rows share a user and password
    // on different hosts and form one group, and Fresh is new. The second Fresh row equals the
    // first and is counted as a repeat.
    const QString text = QStringLiteral("name,url,username,password\n"
                                        "Mail,https://mail.example,me,new-one\n"
                                        "Shop,https://shop.example,a,same-pw\n"
                                        "Shop,https://login.shop.example,a,same-pw\n"
                                        "Shop,https://m.shop.example,a,same-pw\n"
                                        "Fresh,https://fresh.example,f,fresh-pw\n"
                                        "Fresh,https://fresh.example,f,fresh-pw\n");
    int done = -1;
    ImportReviewSheet* sheet = open(vault, text, &done);
    test::runTask(sheet->next());
    EXPECT_EQ(sheet->filter(), 1);
    EXPECT_EQ(sheet->repeats(), 1);
    ASSERT_EQ(sheet->items().size(), 3);
    // The group is looked up by its status, so the test does not depend on how the review orders
    // its items. If there were none the place would be 3, which the next check catches.
    const int copies = int(std::find_if(sheet->items().cbegin(), sheet->items().cend(),
                               [](const VaultImportReview::Placed& i) { return i.status.is == VaultImportItem::Status::Case::copies; })
        - sheet->items().cbegin());
    ASSERT_LT(copies, 3);
    // Keep all brings in each copy of the group as a login of its own.
    sheet->choose(copies, Choice::keepAll);
    // 1 changed + 3 copies + 1 new.
    EXPECT_EQ(sheet->countLine()->text(),
        QStringLiteral("5 will come in · 0 skipped · 1 repeats in the file · nothing in your Rariv is removed"));

    // The reload after saving fails: everything was saved once, and the retry adds nothing again.
    vault.server->failures = 1;
    test::runTask(sheet->next());
    // Still the starting value: the callback is not called for a failed attempt, so whoever opened
    // the sheet is not told of an import that is incomplete.
    EXPECT_EQ(done, -1);
    EXPECT_FALSE(sheet->message()->isHidden());
    EXPECT_TRUE(sheet->mainButton()->isEnabled());
    EXPECT_EQ(sheet->mainButton()->title(), QStringLiteral("Bring them in"));
    test::runTask(sheet->next());
    // The retry reports the full five, although the saving was done in the first attempt.
    EXPECT_EQ(done, 5);
    const QList<VaultEntry> logins = vault.live(VaultRecord::Kind::login);
    // Mail was changed in place, so three Shop logins, Fresh and the one Mail make five. A sixth
    // would mean Mail had been added beside the old one.
    EXPECT_EQ(logins.size(), 5);
    for (const VaultEntry& e : logins)
        if (e.record.title == u"Mail") {
            EXPECT_EQ(e.record.value(QStringLiteral("Password")), QStringLiteral("new-one"));
            // Replacing a password must not lose it: the old value moves to the front of the
            // entry's history.
            ASSERT_TRUE(e.record.history && !e.record.history->isEmpty());
            EXPECT_EQ(e.record.history->first().value, QStringLiteral("old"));
        }
}

// A login already kept (Skip chosen) and a new one (Bring in chosen) offer their two choices in
// one order; choosing on the row that starts at Skip picks what its segment says.
TEST(ImportReviewSheet, SkipAndBringInKeepTheirPlacesOnEveryRow)
{
    importtest::Vault vault(QStringLiteral("review-order@example.org"));
    vault.save(mailLogin(QStringLiteral("kept")));
    // The Mail row has the password already stored, so it is the same login and is preset to Skip;
    // Fresh is unknown and preset to come in.
    ImportReviewSheet* sheet = open(vault,
        QStringLiteral("name,url,username,password\nMail,https://mail.example,me,kept\nFresh,https://fresh.example,f,new-pw\n"));
    ASSERT_TRUE(sheet);
    test::runTask(sheet->next());
    sheet->setFilter(0);
    QList<QNSegmented*> rows;
    // Each card is searched separately for its choice control, and a card without one is passed
    // over.
    for (QWidget* card : sheet->content()->findChildren<QWidget*>(QStringLiteral("item")))
        if (auto* choice = card->findChild<QNSegmented*>())
            rows.append(choice);
    ASSERT_EQ(rows.size(), 2);
    for (QNSegmented* row : rows) {
        EXPECT_EQ(row->segment(0)->text(), QStringLiteral("Bring in"));
        EXPECT_EQ(row->segment(1)->text(), QStringLiteral("Skip"));
    }
    const int same = int(std::find_if(sheet->items().cbegin(), sheet->items().cend(),
                             [](const VaultImportReview::Placed& i) { return i.status.is == VaultImportItem::Status::Case::same; })
        - sheet->items().cbegin());
    ASSERT_LT(same, 2);
    EXPECT_EQ(sheet->items()[same].choice, Choice::skip);
    // The kept login's row is recognised by its preset: segment 1, Skip, is selected.
    QNSegmented* sameRow = nullptr;
    for (QNSegmented* row : rows)
        if (row->selected() == 1)
            sameRow = row;
    ASSERT_TRUE(sameRow) << "the kept login starts at Skip";
    // The click goes through the control itself, which checks that segment 0 means Bring in on a
    // row whose preset is the other one.
    sameRow->segment(0)->click();
    EXPECT_EQ(sheet->items()[same].choice, Choice::add);
    sheet->dismiss();
}

// A cell of a megabyte is shown cut short, on the column step and in its card, and comes in whole;
// the same file brought in again adds nothing, its copies of one account included.
TEST(ImportReviewSheet, ALongCellIsShownCutAndAFileComesInOnce)
{
    importtest::Vault vault(QStringLiteral("review-long@example.org"));
    // A little over a million characters with a line break after the first words. The break is why
    // the cell is put in quotes below: unquoted, it would end the row.
    const QString note = QStringLiteral("first line\n") + QString(1 << 20, u'n');
    const QString title = QString(5000, u't');
    const QString text = QStringLiteral("name,url,username,password,notes\n") + title
        + QStringLiteral(",https://bank.example,me,pw-1,\"") + note + QStringLiteral("\"\n"
                                                                             "Shop,https://shop.example,a,same-pw,\n"
                                                                             "Shop,https://login.shop.example,a,same-pw,\n");
    // The second round opens the same text against the vault the first one filled, so everything
    // in it must be recognised.
    for (int round = 0; round < 2; ++round) {
        int done = -1;
        ImportReviewSheet* sheet = open(vault, text, &done);
        ASSERT_TRUE(sheet);
        const QString sample = samplesOf(sheet, 4);
        // The sample is a single line, so the line break appears as a space between "line" and the
        // letters.
        EXPECT_TRUE(sample.startsWith(QStringLiteral("first line nnn"))) << sample.left(40).toStdString();
        EXPECT_TRUE(sample.endsWith(QChar(0x2026)));
        EXPECT_LE(sample.size(), 200);
        test::runTask(sheet->next());
        if (round == 1) {
            // Everything is in the vault already: nothing comes in.
            EXPECT_EQ(sheet->countLine()->text(),
                QStringLiteral("0 will come in · 2 skipped · nothing in your Rariv is removed"));
            EXPECT_FALSE(sheet->mainButton()->isEnabled());
            sheet->dismiss();
            break;
        }
        sheet->setFilter(0);
        bool cut = false;
        // Each label in the review is held to 400 characters. The flag proves that the long title
        // was really shown and cut, as the size check would also pass if it were missing.
        for (const WrapLabel* label : sheet->content()->findChildren<WrapLabel*>()) {
            EXPECT_LE(label->text().size(), 400) << label->text().left(40).toStdString();
            cut = cut || (label->text().startsWith(u't') && label->text().endsWith(QChar(0x2026)));
        }
        EXPECT_TRUE(cut);
        test::runTask(sheet->next());
        EXPECT_EQ(done, 2); // the long login and one login for the copies
    }
    const QList<VaultEntry> logins = vault.live(VaultRecord::Kind::login);
    ASSERT_EQ(logins.size(), 2);
    // The login is found by its short password, leaving the long title and notes to be compared in
    // full: cutting is for display and must not reach the stored record.
    const auto bank = std::find_if(logins.cbegin(), logins.cend(), [](const VaultEntry& e) { return e.record.value(QStringLiteral("Password")) == u"pw-1"; });
    ASSERT_NE(bank, logins.cend());
    EXPECT_EQ(bank->record.title, title);
    EXPECT_EQ(bank->record.notes, note);
}

TEST(ImportReviewSheet, Pictures)
{
    importtest::Vault vault(QStringLiteral("review-pictures@example.org"));
    VaultRecord stored;
    stored.kind = VaultRecord::Kind::login;
    stored.title = QStringLiteral("Mail");
    stored.fields = {{QStringLiteral("Username"), QStringLiteral("me@mail.example")},
        {QStringLiteral("Password"), QStringLiteral("old"), true}, {QStringLiteral("Website"), QStringLiteral("https://mail.example")}};
    // Stored once for all the pictures. The sheets are dismissed without bringing anything in, so
    // the vault stays the same and each language and look shows the same decisions.
    vault.save(stored);
    const QString text = QStringLiteral("name,url,username,password,note\n"
                                        "Mail,https://mail.example,me@mail.example,new-one,\n"
                                        "Shop,https://shop.example,anna,same-pw,kept since 2019\n"
                                        "Shop,https://m.shop.example,anna,same-pw,\n"
                                        "Library,https://library.example,reader7,books-and-more,\n");
    test::inEachLanguageAndLook([&](bool arabic, QNLook look, const QString& suffix) {
        // The setting is global and is on just while the sheet is presented, then off again so
        // that it does not affect anything else.
        OffScreen::setOn(true);
        ImportReviewSheet* sheet = open(vault, text);
        OffScreen::setOn(false);
        sheet->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        QN::setLook(sheet, look);
        OffScreen::setOn(true);
        // The base class is named because the sheet's own static present() hides the one it
        // inherits.
        sheet->Sheet::present(nullptr); // paints the ground again under the look just set
        OffScreen::setOn(false);
        sheet->show();
        importtest::wholeColumn(sheet);
        // The file's own names and notes stay as written in Arabic.
        test::ViewCheck check;
        check.latin << QStringLiteral("Mail") << QStringLiteral("Shop") << QStringLiteral("Library")
                    << QStringLiteral("reader7") << QStringLiteral("anna") << QStringLiteral("kept since 2019");
        test::checkedPicture(sheet, QStringLiteral("import-review-columns") + suffix, check);
        // This moves from the columns to the review. All items are shown afterwards, since the
        // sheet opens on those that need a decision and would leave the new login out.
        test::runTask(sheet->next());
        sheet->setFilter(0);
        importtest::wholeColumn(sheet);
        test::checkedPicture(sheet, QStringLiteral("import-review-decide") + suffix, check);
        sheet->dismiss();
        OffScreen::setLastSheet(nullptr); // the next suite starts with none
    });
}

// Each step opens at the height of what it shows (up to the sheet's cap), in both languages: the
// columns and the decisions are there without resizing the window by hand.
TEST(ImportReviewSheet, OpensAtTheHeightOfItsContent)
{
    importtest::Vault vault(QStringLiteral("review-height@example.org"));
    for (const bool arabic : {false, true}) {
        VaultL::setArabicForTesting(arabic);
        QMainWindow window;
        QApplication::setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight); // as the application lays out Arabic
        window.resize(1100, 760);
        window.show();
        // Unlike the helper above, this passes a real window as parent. The callback is empty,
        // which is fine as the import is not carried through.
        ImportReviewSheet* sheet
            = ImportReviewSheet::present(logins(0, 3), QStringLiteral("export.csv"), &window, {}, *vault.session);
        ASSERT_TRUE(sheet);
        // Used for both steps. A failed assertion in here leaves the lambda, not the test around
        // it.
        const auto expectFits = [sheet, arabic](const char* step) {
            test::settle(50);
            auto* area = sheet->findChild<QScrollArea*>();
            ASSERT_TRUE(area);
            // The labels wrap, so the content's height depends on its width; it is asked for at
            // the width the column really has.
            const int content = sheet->column()->layout()->totalHeightForWidth(sheet->column()->width());
            // Either the content fits without scrolling, or the sheet has already grown to its cap
            // and scrolling is the accepted outcome.
            EXPECT_TRUE(area->viewport()->height() >= content || sheet->height() >= int(sheet->tallest()))
                << step << (arabic ? " in Arabic: " : ": ") << sheet->height() << " high for " << content;
        };
        expectFits("columns");
        test::ViewCheck check;
        // These entries are patterns, marked by "re:", because the samples run several values
        // together: "Site 0" and "Site 1" may be joined by a comma, an Arabic comma or a middle
        // dot.
        check.latin << QStringLiteral("re:(Site \\d(, | \\x{00b7} |\\x{060c} )?)+") << QStringLiteral("re:(user\\d(, | \\x{00b7} |\\x{060c} )?)+");
        test::checkedPicture(sheet, QStringLiteral("import-review-opens-") + (arabic ? QStringLiteral("ar") : QStringLiteral("en")), check);
        test::runTask(sheet->next());
        expectFits("decide");
        sheet->dismiss();
    }
    // The direction belongs to the whole application and would otherwise stay right to left for
    // the tests that follow.
    QApplication::setLayoutDirection(Qt::LeftToRight);
    VaultL::setArabicForTesting(false);
}
