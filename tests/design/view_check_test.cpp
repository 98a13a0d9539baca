// The view check on small widgets made wrong on purpose: each fault is found, and the same widget
// made right passes.
#include "support/ViewCheck.h"
#include "support/Pictures.h"
#include "design/tokens/QNQtLook.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTreeView>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A 300×120 window painted `paper`, whose labels write in `ink`.
std::unique_ptr<QWidget> window(bool arabic, QColor paper = QColor(0x1c1c1e), QColor ink = QColor(0xf2f2f7))
{
    // Widgets that the cases create with new become children of this root and are deleted with it.
    auto root = std::make_unique<QWidget>();
    root->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    // QColor built from a plain number ignores the alpha byte, so 0x1c1c1e is opaque paper and not
    // a transparent colour.
    palette.setColor(QPalette::Window, paper);
    palette.setColor(QPalette::WindowText, ink);
    // Buttons read their own pair of palette roles. Setting both pairs gives labels and buttons
    // the same ink and paper, and children inherit them.
    palette.setColor(QPalette::Button, paper);
    palette.setColor(QPalette::ButtonText, ink);
    root->setPalette(palette);
    root->resize(300, 120);
    return root;
}

QLabel* label(QWidget* parent, const QString& text, QRect at)
{
    auto* l = new QLabel(text, parent);
    // The place is set by hand and no layout is involved, so nothing grows the label to fit its
    // text. That is how the cases below force a cut. The parent owns the label.
    l->setGeometry(at);
    return l;
}

// A label of the window writing in its own ink.
QLabel* inkLabel(QWidget* parent, const QString& text, QRect at, QColor ink)
{
    QLabel* l = label(parent, text, at);
    // Only the text colour of a copied palette changes; the other roles stay as the label had
    // them.
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, ink);
    l->setPalette(p);
    return l;
}

// A dark backdrop with grain: hardly two pixels alike, as under the main window.
class Grain : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QImage image(size(), QImage::Format_RGB32);
        // Colours follow from the coordinates, with no random numbers, so each run paints the same
        // picture. Red stays within 20 to 28, green within 22 to 30 and blue within 40 to 51. At x
        // = 1, y = 2 the pixel is 20 + 13 % 9 = 24, 22 + 27 % 9 = 22 and 40 + 3 = 43.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(20 + (x * 7 + y * 3) % 9, 22 + (x * 5 + y * 11) % 9, 40 + (x + y) % 12));
        QPainter(this).drawImage(0, 0, image);
    }
};

// A large heading over the grain.
QLabel* grainHeading(QWidget* root, QColor ink)
{
    auto* grain = new Grain(root);
    // The grain covers the whole window, and the heading is its child, so the grain is painted
    // first and the text lies on it.
    grain->setGeometry(0, 0, 300, 120);
    QLabel* l = inkLabel(grain, QStringLiteral("Everything."), { 10, 10, 280, 80 }, ink);
    QFont f = l->font();
    f.setPixelSize(44);
    f.setBold(true);
    l->setFont(f);
    return l;
}

// One row of the table below: build makes the view, and finding is a piece of the message the
// check must then report. The rows mostly come in pairs, one with a fault and one close to it
// without.
struct Case {
    // Also used as the name of the test, so it has to be unique and made of letters and digits,
    // without spaces or dashes.
    const char* name;
    bool arabic;
    // Receives the check as well as the root, so a case can add widgets, change the root itself,
    // or grant an exception such as mayElide or latin.
    std::function<void(QWidget* root, test::ViewCheck& check)> build;
    const char* finding; // empty: the view passes
};

// GoogleTest finds this by argument type when it prints a parameter. Without it, a failure would
// show the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Holds no state of its own: the window and the check are made afresh inside the test body for
// each row.
class ViewCheckCases : public ::testing::TestWithParam<Case> {};

TEST_P(ViewCheckCases, FindsWhatIsWrongAndPassesWhatIsRight)
{
    const Case& c = GetParam();
    auto root = window(c.arabic);
    test::ViewCheck check;
    // Set before build runs, so a case may still change it, and so the check and the window's
    // direction start out in agreement.
    check.arabic = c.arabic;
    c.build(root.get(), check);
    const QStringList findings = test::checkView(root.get(), check);
    if (QString::fromUtf8(c.finding).isEmpty()) {
        EXPECT_TRUE(findings.isEmpty()) << findings.join(QLatin1Char('\n')).toStdString();
    } else {
        // Exactly one finding is required. A new row must therefore break a single rule and
        // satisfy the others, or it fails even though its own fault was found. The assertion also
        // guards the call to first() below.
        ASSERT_EQ(findings.size(), 1) << findings.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(findings.first().contains(QString::fromUtf8(c.finding))) << findings.first().toStdString();
    }
}

// Lives at namespace scope so that the lambdas below, which capture nothing, can still use it.
const QString longText = QStringLiteral("A sentence far too long for a label forty pixels wide");

// When adding a rule to the check, add a row that breaks it and a near neighbour that does not.
// The second row is what shows the rule does not report too much.
INSTANTIATE_TEST_SUITE_P(ViewCheck, ViewCheckCases,
    ::testing::Values(
        Case { "CutLabel", false, [](QWidget* r, auto&) { label(r, longText, { 10, 10, 40, 20 }); }, "is cut" },
        Case { "WideLabel", false, [](QWidget* r, auto&) { label(r, QStringLiteral("Fits"), { 10, 10, 200, 20 }); }, "" },
        Case { "ElidingLabelSaysSo", false,
            [](QWidget* r, auto&) { label(r, longText, { 10, 10, 40, 20 })->setProperty("elides", true); }, "" },
        Case { "ElidingLabelNamedByTheTest", false,
            [](QWidget* r, auto& check) { check.mayElide << label(r, longText, { 10, 10, 40, 20 }); }, "" },
        Case { "WrappedLabelTooShort", false,
            [](QWidget* r, auto&) { label(r, longText, { 10, 10, 80, 16 })->setWordWrap(true); }, "wrapped text" },
        Case { "WrappedLabelTallEnough", false,
            [](QWidget* r, auto&) { label(r, longText, { 10, 10, 280, 100 })->setWordWrap(true); }, "" },
        Case { "CutButton", false,
            [](QWidget* r, auto&) { (new QPushButton(QStringLiteral("&Delete everything now"), r))->setGeometry(10, 10, 50, 30); },
            "is cut" },
        Case { "FaintQtButton", false,
            [](QWidget* r, auto&) {
                auto* b = new QPushButton(QStringLiteral("OK"), r);
                b->setGeometry(10, 10, 80, 30);
                QPalette p = b->palette();
                // Against the window's 0x1c1c1e paper this ink reaches about 1.8:1, far below the
                // 4.5:1 that WCAG asks of body text.
                p.setColor(QPalette::ButtonText, QColor(0x44, 0x44, 0x48));
                b->setPalette(p);
            },
            "contrast" },
        Case { "QtButton", false,
            [](QWidget* r, auto&) { (new QPushButton(QStringLiteral("OK"), r))->setGeometry(10, 10, 80, 30); }, "" },
        Case { "CutCheckBox", false,
            [](QWidget* r, auto&) { (new QCheckBox(QStringLiteral("Remember me"), r))->setGeometry(10, 10, 60, 24); },
            "is cut" },
        Case { "OverlappingPair", false,
            [](QWidget* r, auto&) {
                // The two rectangles share x 60 to 109 and y 15 to 29, an area of 50 by 15 pixels.
                // Both texts fit their own labels, so the overlap is the one fault.
                label(r, QStringLiteral("Name"), { 10, 10, 100, 20 });
                label(r, QStringLiteral("Address"), { 60, 15, 100, 20 });
            },
            "overlaps" },
        Case { "SideBySidePair", false,
            [](QWidget* r, auto&) {
                // The first label ends at x 109 and the second starts at 120, which leaves ten
                // free pixels between them.
                label(r, QStringLiteral("Name"), { 10, 10, 100, 20 });
                label(r, QStringLiteral("Address"), { 120, 10, 100, 20 });
            },
            "" },
        Case { "ChildOutsideItsParent", false,
            [](QWidget* r, auto&) { label(r, QStringLiteral("Off"), { 270, 100, 60, 20 }); }, "sticks out" },
        Case { "LeftToRightSheetInArabic", true,
            [](QWidget* r, auto&) { r->setLayoutDirection(Qt::LeftToRight); }, "left to right" },
        Case { "LatinOnlyTextInArabic", true,
            [](QWidget* r, auto&) { label(r, QStringLiteral("Bad answer."), { 10, 10, 200, 20 }); }, "has no Arabic" },
        Case { "ArabicTextWithTheProductName", true,
            [](QWidget* r, auto&) {
                // U+2068 and U+2069 open and close an isolate, which keeps the Latin name from
                // disturbing the order of the Arabic around it. The second label holds the name
                // alone, without an isolate or any Arabic, and has to pass too.
                label(r, QString::fromUtf8("يحتفظ \u2068Quenor Rariv\u2069 بنسخ"), { 10, 10, 280, 20 });
                label(r, QStringLiteral("Quenor Rariv"), { 10, 40, 280, 20 });
            },
            "" },
        Case { "AListOfIsolatedOutsideWordsInArabic", true,
            [](QWidget* r, auto&) {
                // There is no Arabic letter here, only Arabic commas. The label passes because
                // each foreign word is isolated and the text opens with a right-to-left mark; the
                // next row drops both and is reported.
                label(r, QString::fromUtf8("\u200F\u2068chair\u2069\u060C \u2068cocoa\u2069\u060C \u2068ice\u2069"), { 10, 10, 280, 20 });
            },
            "" },
        Case { "AListOfBareWordsInArabic", true,
            [](QWidget* r, auto&) { label(r, QString::fromUtf8("chair\u060C cocoa\u060C ice"), { 10, 10, 280, 20 }); },
            "has no Arabic" },
        Case { "NumbersAddressesAndCodesInArabic", true,
            [](QWidget* r, auto&) {
                // Times, fractions, mail addresses, web addresses and codes have no Arabic form,
                // so a label holding just these is not reported as untranslated.
                label(r, QStringLiteral("12:30 · 4/7"), { 10, 10, 140, 20 });
                label(r, QStringLiteral("ana@example.org"), { 150, 10, 140, 20 });
                label(r, QStringLiteral("https://mail.example.org/login"), { 10, 40, 280, 20 });
                label(r, QStringLiteral("AKIA-7Q2X"), { 10, 70, 140, 20 });
            },
            "" },
        Case { "MiddleDotBesideArabicDigits", true,
            [](QWidget* r, auto&) { label(r, QString::fromUtf8("المفضلة · ١"), { 10, 10, 200, 20 }); }, "reads as an Arabic zero" },
        Case { "ArabicCommaBetweenParts", true,
            [](QWidget* r, auto&) {
                // The Arabic comma takes the place of the middle dot, which the row above reports
                // next to an Arabic digit because the two look alike.
                label(r, QString::fromUtf8("المفضلة، ١"), { 10, 10, 140, 20 });
                label(r, QStringLiteral("ana@example.org\u060C example.org"), { 10, 70, 280, 20 });
                // A middle dot is still accepted between Latin words inside an isolate, where no
                // Arabic digit stands beside it.
                label(r, QString::fromUtf8("كلماته: \u2068alpha · bravo\u2069"), { 10, 40, 280, 20 });
            },
            "" },
        Case { "ProductNameInArabicLetters", true,
            [](QWidget* r, auto&) { label(r, QString::fromUtf8("افتح قفل رريف"), { 10, 10, 200, 20 }); }, "Arabic letters" },
        Case { "ArabicLabelAgainstTheLeftEdge", true,
            [](QWidget* r, auto&) {
                // A fixed right edge, drawn on the left in a right-to-left label.
                label(r, QString::fromUtf8("مرة واحدة"), { 10, 10, 280, 20 })->setAlignment(Qt::AlignRight);
            },
            "aligned to the left" },
        Case { "ArabicLabelOnItsLeadingEdgeOrCentred", true,
            [](QWidget* r, auto&) {
                // AlignLeading has the same value as AlignLeft, and Qt mirrors it in a
                // right-to-left label, so this text is drawn on the right. AlignRight in the row
                // above is mirrored in the same way and lands on the left.
                label(r, QString::fromUtf8("مرة واحدة"), { 10, 10, 280, 20 })->setAlignment(Qt::AlignLeading);
                label(r, QString::fromUtf8("في الوسط"), { 10, 40, 280, 20 })->setAlignment(Qt::AlignHCenter);
            },
            "" },
        Case { "NameTheTestAllows", true,
            [](QWidget* r, auto& check) {
                label(r, QStringLiteral("Mail & Calendar"), { 10, 10, 200, 20 });
                // The re: prefix makes the entry a pattern instead of a fixed text, and Mail.*
                // covers the whole label. Adding it after the label is fine, since the check runs
                // once build has returned.
                check.latin << QStringLiteral("re:Mail.*");
            },
            "" },
        Case { "GreyOnGrey", false,
            [](QWidget* r, auto&) { inkLabel(r, QStringLiteral("Hard to read"), { 10, 10, 200, 20 }, QColor(0x55, 0x55, 0x55)); },
            "contrast" },
        Case { "FaintTextIsBlendedFirst", false,
            [](QWidget* r, auto&) { inkLabel(r, QStringLiteral("Faint"), { 10, 10, 200, 20 }, QColor(255, 255, 255, 50)); },
            "contrast" },
        Case { "LargeTextNeedsLess", false,
            [](QWidget* r, auto&) {
                // About 3.5:1 on the dark paper: too little for body text, enough for a heading.
                QLabel* l = inkLabel(r, QStringLiteral("Heading"), { 10, 10, 280, 60 }, QColor(0x77, 0x77, 0x77));
                QFont f = l->font();
                // WCAG counts text as large from 18 points, which is 24 pixels at 96 dpi, and asks
                // 3:1 of it instead of 4.5:1. At 30 pixels the heading falls under the lower
                // limit.
                f.setPixelSize(30);
                l->setFont(f);
            },
            "" },
        // A segment paints its own title: it is measured in its own font and read in its own ink,
        // not guessed from the anti-aliased pixels of a small title.
        Case { "SegmentsInTheirOwnFontAndInk", false,
            [](QWidget* r, auto&) {
                (new QNSegmented({ QStringLiteral("No PIN"), QStringLiteral("4-digit PIN"), QStringLiteral("6-digit PIN") }, {}, 1, r))
                    ->setGeometry(10, 10, 280, 30);
            },
            "" },
        Case { "FaintSegment", false,
            [](QWidget* r, auto&) {
                auto* segmented = new QNSegmented({ QStringLiteral("Wide"), QStringLiteral("Tall") }, {}, 0, r);
                segmented->setGeometry(10, 10, 200, 30);
                // Just the second segment is dimmed. Fading both could give two findings where the
                // test accepts one.
                QPalette p = segmented->segment(1)->palette();
                p.setColor(QPalette::ButtonText, QColor(0x77, 0x7a, 0x80)); // below 4.5:1 in either look
                segmented->segment(1)->setPalette(p);
            },
            "contrast" },
        Case { "CutSegment", false,
            [](QWidget* r, auto&) {
                (new QNSegmented({ QStringLiteral("A"), longText }, {}, 0, r))->setGeometry(10, 10, 120, 30);
            },
            "is cut" },
        // The strokes of a large text outnumber any one colour of the grain: the grain is still
        // what is behind it.
        Case { "HeadingOverGrain", false, [](QWidget* r, auto&) { grainHeading(r, QColor(0xf4, 0xf5, 0xf8)); }, "" },
        Case { "DimHeadingOverGrain", false, [](QWidget* r, auto&) { grainHeading(r, QColor(0x3a, 0x3c, 0x48)); }, "contrast" },
        Case { "LabelWithNoHeight", false,
            [](QWidget* r, auto&) { label(r, QStringLiteral("Nothing here yet"), { 10, 10, 200, 0 }); }, "a person sees nothing" },
        Case { "FileNameAtTheEdgeOfArabicText", true,
            [](QWidget* r, auto&) { label(r, QString::fromUtf8("الصق ملف .env هنا"), { 10, 10, 280, 20 }); },
            "without an isolate" },
        Case { "PathAloneInARightToLeftLabel", true,
            [](QWidget* r, auto&) { label(r, QStringLiteral("/home/ann/tmp"), { 10, 10, 280, 20 }); }, "without an isolate" },
        Case { "AddressPrefixInArabicPlaceholder", true,
            [](QWidget* r, auto&) {
                auto* field = new QLineEdit(r);
                field->setGeometry(10, 10, 280, 24);
                // The field gets a name so that the missing-name rule stays quiet and the
                // placeholder is the single finding.
                field->setAccessibleName(QString::fromUtf8("مفتاح الإعداد"));
                field->setPlaceholderText(QString::fromUtf8("مفتاح الإعداد أو رابط otpauth://"));
            },
            "placeholder without an isolate" },
        Case { "IsolatedOutsideTextInArabic", true,
            [](QWidget* r, auto&) {
                // The same kinds of text as in the rows above, now inside isolates. The last label
                // shows that a full web address alone needs none, while the bare path
                // /home/ann/tmp was reported.
                label(r, QString::fromUtf8("الصق ملف \u2068.env\u2069 هنا"), { 10, 10, 280, 20 });
                label(r, QString::fromUtf8("رابط \u2068otpauth://\u2069 أو \u2068/home/ann\u2069."), { 10, 40, 280, 20 });
                label(r, QStringLiteral("https://mail.example.org/login"), { 10, 70, 280, 20 });
            },
            "" },
        Case { "ButtonNamedForAnEarlierTitle", false,
            [](QWidget* r, auto&) {
                auto* b = new QPushButton(QStringLiteral("Next: review 20"), r);
                b->setGeometry(10, 10, 200, 30);
                // The name is a copy of the title at this moment. Changing the text on the next
                // line does not update it, so a screen reader would go on announcing the earlier
                // title.
                b->setAccessibleName(b->text());
                b->setText(QStringLiteral("Bring them in"));
            },
            "not what it shows" },
        Case { "ButtonNameThatHoldsItsTitle", false,
            [](QWidget* r, auto&) {
                auto* b = new QPushButton(QStringLiteral("Copy"), r);
                b->setGeometry(10, 10, 200, 30);
                // The name may say more than the button shows, as long as the visible title is
                // part of it.
                b->setAccessibleName(QStringLiteral("Copy password"));
            },
            "" },
        Case { "FieldWithoutAName", false,
            [](QWidget* r, auto&) { (new QLineEdit(r))->setGeometry(10, 10, 200, 24); }, "no name for screen readers" },
        Case { "DisabledTextIsLeftOut", false,
            [](QWidget* r, auto&) {
                // This ink reaches about 1.3:1 on the paper and would be reported on an enabled
                // label, so the row passes because the label is disabled.
                inkLabel(r, QStringLiteral("Not now"), { 10, 10, 200, 20 }, QColor(0x33, 0x33, 0x33))->setEnabled(false);
            },
            "" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ViewCheck, ContrastIsTheWcagRatio)
{
    // The ratio is (lighter + 0.05) / (darker + 0.05) on relative luminance, so black and white
    // give 1.05 / 0.05 = 21.
    EXPECT_NEAR(test::viewcheck::contrast(Qt::black, Qt::white), 21.0, 0.01);
    // This grey has a luminance of about 0.181, and 1.05 / 0.231 is 4.54, just over the 4.5 limit.
    // A slip in the gamma step would show here, while black and white would still give 21.
    EXPECT_NEAR(test::viewcheck::contrast(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.02);
    EXPECT_NEAR(test::viewcheck::contrast(Qt::white, Qt::white), 1.0, 0.001);
}

} // namespace

// Qt's own file dialog in Arabic, as the application shows it: its paths read left to right and
// its buttons hold their words.
TEST(FileDialogInArabic, ShowsPathsInOrderAndWholeButtons)
{
    // The language is a setting of the whole process. It is switched before the dialog is built
    // and released on the last line, so that later tests do not run in Arabic.
    VaultL::setArabicForTesting(true);
    QN::followLooksInQtWidgets();
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Documents/Statements")));
    {
        // The inner block closes the file before the dialog opens, so the full 1610 bytes are
        // written out and the folder listing can show their size.
        QFile statement(home.path() + QStringLiteral("/Documents/Statements/statement.txt"));
        ASSERT_TRUE(statement.open(QIODevice::WriteOnly));
        statement.write(QByteArray(1610, 'x'));
    }
    QFileDialog dialog(nullptr, QString(), home.path() + QStringLiteral("/Documents/Statements"));
    // A native dialog would be drawn by the platform and have no Qt child widgets for the loop
    // below to find.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setLabelText(QFileDialog::Accept, QString::fromUtf8("احفظ"));
    dialog.setLabelText(QFileDialog::Reject, QString::fromUtf8("إلغاء"));
    dialog.resize(640, 420);
    dialog.show();
    // Qt's dialog reads the folder on another thread and receives the entries as events, so one
    // pass may come too early. Five passes of at most 20 ms give it time without a fixed wait.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The picture is kept for a person to look at; no check below depends on it.
    dialog.grab().save(test::pictureFolder() + QStringLiteral("/file-dialog-ar.png"));
    // The folder is a path, outside text that reads left to right; the buttons hold their words.
    for (QWidget* w : dialog.findChildren<QWidget*>()) {
        // These object names belong to Qt's own dialog, not to this program. The dialog as a whole
        // runs right to left, so these two widgets have to be set apart from it to pass.
        if (w->objectName() == QLatin1String("lookInCombo") || w->objectName() == QLatin1String("fileNameEdit")) {
            EXPECT_EQ(w->layoutDirection(), Qt::LeftToRight) << w->objectName().toStdString();
        }
        // Sizes and dates read as figures with their units after them.
        if (auto* list = qobject_cast<QTreeView*>(w); list && w->objectName() == QLatin1String("treeView")) {
            // The test installs no delegate itself, so a view still using Qt's standard one fails
            // here.
            EXPECT_EQ(list->itemDelegate()->objectName(), QStringLiteral("qnFileFigures"));
        }
        if (auto* button = qobject_cast<QPushButton*>(w); button && button->isVisibleTo(&dialog)) {
            // The button needs its text's width plus 8 pixels, so a word 40 pixels wide asks for
            // at least 48. Hidden buttons are skipped, as they may never have been laid out.
            EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()) + 8)
                << button->text().toStdString();
        }
    }
    // The rules switched off concern colours, wording, names and layout that Qt decides for its
    // own dialog. What stays on still covers faults such as text that is cut.
    test::ViewCheck check;
    check.arabic = true;
    check.contrast = false;
    check.direction = false; // Qt's own words, left as its translations give them
    check.names = false;
    check.overlap = false;
    const QStringList findings = test::checkView(&dialog, check);
    EXPECT_TRUE(findings.isEmpty()) << findings.join(QLatin1Char('\n')).toStdString();
    VaultL::setArabicForTesting(std::nullopt);
}
