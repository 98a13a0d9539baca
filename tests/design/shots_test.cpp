// Writes every kit view, light and dark, English and Arabic, to PNG files for a person to look at.
#include "KitTest.h"
#include "support/Folders.h"
#include "text/VaultL.h"
#include "design/controls/QNButton.h"
#include "design/controls/QNChip.h"
#include "design/controls/QNField.h"
#include "design/motion/QNMotion.h"
#include "design/display/QNNotice.h"
#include "design/display/QNOrbLoader.h"
#include "design/controls/QNRow.h"
#include "design/display/QNScoreRing.h"
#include "design/controls/QNSettingRow.h"
#include "design/surfaces/QNSurface.h"
#include "design/messages/QNToast.h"
#include "design/tokens/QNType.h"
#include "design/surfaces/QNViews.h"
#include "design/controls/QNVoiceBar.h"
#include "design/windows/QNWindowStyle.h"
#include "platform/Appearance.h"

#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using kittest::t;

namespace {

// Paints the window ground in the page's appearance.
class Page : public QNCard {
public:
    Page()
        : QNCard(0)
    { }

protected:
    // Does not call the card's own painting, so only the flat ground lies behind the children. The
    // colour is resolved at each paint and so follows the look of that moment.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QN::background().resolve(look()));
    }
};

// Rows, notices, status lines, badges, loaders, score rings, the voice bar, a toast card and an
// empty state.
QLayout* composites()
{
    // The grid has no parent yet, so its widgets belong to no window until the caller adds it to
    // the page's layout. Rows and notices fill the first two columns over two grid rows, statuses
    // stand above loaders in the third, and the last grid row holds the voice bar, toast and empty
    // state.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(10);

    auto* rows = new QVBoxLayout;
    rows->setSpacing(2);
    auto* selected = new QNRow(QStringLiteral("key.fill"), t("Logins", "تسجيلات الدخول"),
        t("12 saved for this site", "12 محفوظة لهذا الموقع"), QStringLiteral("12"), std::nullopt);
    // Only the first row is selected, so that both looks stand next to each other.
    selected->setSelected(true);
    rows->addWidget(selected);
    rows->addWidget(new QNRow(
        QStringLiteral("creditcard.fill"), t("Cards", "البطاقات"), std::nullopt, QStringLiteral("3"), std::nullopt));
    rows->addWidget(new QNRow(QStringLiteral("wifi"), t("Wi-Fi networks", "شبكات Wi-Fi"),
        t("Home and office", "المنزل والمكتب"), std::nullopt, std::nullopt));
    // A layout cannot be given a fixed width, so the rows go into a plain widget that can. The
    // notices below are boxed for the same reason.
    auto* rowBox = new QWidget;
    rowBox->setLayout(rows);
    rowBox->setFixedWidth(300);
    grid->addWidget(rowBox, 0, 0, 2, 1);

    auto* notices = new QVBoxLayout;
    notices->setSpacing(8);
    notices->addWidget(new QNNotice(t("Two logins use the same password.", "تسجيلا دخول يستخدمان كلمة المرور نفسها."),
        QNTone::warn, t("Reused password", "كلمة مرور مكررة"), t("Review", "راجع"), true));
    notices->addWidget(new QNNotice(t("Your Rariv is up to date.", "خزنتك محدّثة."), QNTone::ok));
    notices->addWidget(new QNNotice(t("We could not reach the server.", "تعذّر الوصول إلى الخادم."), QNTone::danger,
        std::nullopt, std::nullopt, true));
    auto* noticeBox = new QWidget;
    noticeBox->setLayout(notices);
    noticeBox->setFixedWidth(420);
    grid->addWidget(noticeBox, 0, 1, 2, 1);

    auto* statuses = new QVBoxLayout;
    statuses->addWidget(new QNStatusLine(t("Checking 48 passwords", "جارٍ فحص 48 كلمة مرور"), QNTone::info));
    statuses->addWidget(new QNStatusLine(t("All synced", "تمت المزامنة"), QNTone::ok));
    statuses->addWidget(new QNStatusLine(t("3 need a look", "3 تحتاج نظرة"), QNTone::warn));
    auto* badges = new QHBoxLayout;
    // Runs over the list of tones itself, so a tone added there appears in the pictures without a
    // change here.
    for (QNTone tone : QNTone::allCases)
        badges->addWidget(new QNBadge(t("Tone", "نبرة"), tone));
    auto* divider = new QNDivider(true);
    // The divider holds no content, so its height is set to suit the line of badges.
    divider->setFixedHeight(16);
    badges->addWidget(divider, 0, Qt::AlignVCenter);
    badges->addWidget(new QNKeyCap(QStringLiteral("Ctrl K")));
    badges->addStretch();
    statuses->addLayout(badges);
    grid->addLayout(statuses, 0, 2);

    auto* loaders = new QHBoxLayout;
    loaders->addWidget(new QNOrbLoader(16, QNOrbLoader::Mode::spin));
    loaders->addWidget(new QNOrbLoader(48, QNOrbLoader::Mode::assemble));
    auto* progress = new QNOrbLoader(72, QNOrbLoader::Mode::progress);
    // Half way, so that both the filled and the open part can be seen.
    progress->setProgress(0.5);
    loaders->addWidget(progress);
    // The empty optional comes first and shows the ring without a score; the other three show a
    // low, a middle and a high one.
    for (std::optional<int> score :
        {std::optional<int>(), std::optional<int>(32), std::optional<int>(58), std::optional<int>(91)}) {
        auto* ring = new QNScoreRing;
        ring->setScore(score);
        ring->setFixedSize(72, 72);
        loaders->addWidget(ring);
    }
    loaders->addStretch();
    grid->addLayout(loaders, 1, 2);

    // Exactly as many levels are pushed as the 24 given to the bar. They run from 0.1 to at most
    // 0.9: the first is 0.1, and i = 3 gives 0.1 + 0.8 * 0.97, about 0.88. Being computed and not
    // random, they are the same on every run.
    auto* voice = new QNVoiceBar(24, t("Done", "تم"));
    for (int i = 0; i < 24; ++i)
        voice->push(0.1 + 0.8 * std::abs(std::sin(i * 0.6)));
    voice->setFixedWidth(360);
    grid->addWidget(voice, 2, 0);

    // The toast gets a small host of its own, so that it takes up one cell of the grid and does
    // not lie over the rest of the page.
    auto* toastHost = new QWidget;
    toastHost->setFixedSize(420, 64);
    QNToast::show(
        t("Copied 12 codes", "تم نسخ 12 رمزًا"), QStringLiteral("checkmark.circle.fill"), QN::ok(), toastHost, 600);
    grid->addWidget(toastHost, 2, 1);

    auto* empty = new QNEmptyState(QStringLiteral("tray"), t("Nothing in the Trash", "سلة المهملات فارغة"),
        t("Items you delete stay here for 30 days.", "تبقى العناصر التي تحذفها هنا 30 يومًا."),
        new QNButton(t("Import", "استورد"), QNButton::Kind::secondary, QNButton::Size::small));
    grid->addWidget(empty, 2, 2);
    return grid;
}

// Builds the whole page for the language set at this moment. Direction and texts are chosen while
// building, so a change of language needs a new page. The caller owns the page, and the page owns
// all that is in its layouts.
std::unique_ptr<QWidget> kitGallery()
{
    auto page = std::make_unique<Page>();
    page->setLayoutDirection(VaultL::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    auto* col = new QVBoxLayout(page.get());
    // The margin also keeps the corner bare: the test reads the pixel at (2, 2) to check the
    // ground colour, so no view may reach there.
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(14);

    auto* brand = new QNLabel(
        QStringLiteral("Quenor Rariv"), QNType::brandName(QStringLiteral("Quenor Rariv"), 34), QN::text());
    col->addWidget(brand);
    col->addWidget(Brand::displayLabel(t("Your vault", "خزنتك"), 38, QN::text()));
    // Only the text is taken from the result; the font and the colour are given to the label
    // separately.
    const QString over = QNType::overlineText(t("Buttons", "الأزرار"), QN::text3()).text;
    col->addWidget(new QNLabel(over, QNType::overline(), QN::text3()));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QNButton(
        t("Unlock", "افتح"), QNButton::Kind::primary, QNButton::Size::regular, QStringLiteral("lock.open.fill")));
    buttons->addWidget(new QNButton(
        t("Copy", "انسخ"), QNButton::Kind::secondary, QNButton::Size::regular, QStringLiteral("doc.on.doc")));
    buttons->addWidget(new QNButton(t("Later", "لاحقًا"), QNButton::Kind::quiet));
    buttons->addWidget(
        new QNButton(t("Delete", "احذف"), QNButton::Kind::danger, QNButton::Size::small, QStringLiteral("trash")));
    buttons->addWidget(new QNButton(t("Sign up", "أنشئ حسابًا"), QNButton::Kind::primary, QNButton::Size::large));
    auto* disabled = new QNButton(t("Disabled", "معطّل"));
    disabled->setEnabled(false);
    buttons->addWidget(disabled);
    // The stretch takes the spare width, so the buttons keep their own size and gather at the
    // start of the line, which is the right side in Arabic.
    buttons->addStretch();
    col->addLayout(buttons);

    auto* icons = new QHBoxLayout;
    // The symbol's name serves as the button's text too, so these are not translated.
    for (const char* s : {"magnifyingglass", "plus", "gearshape", "xmark", "key.fill", "lock.shield", "eye.slash",
             "person.2.fill", "creditcard.fill", "wifi", "trash", "checkmark.seal.fill"})
        icons->addWidget(new QNIconButton(QString::fromLatin1(s), QString::fromLatin1(s)));
    auto* lit = new QNIconButton(QStringLiteral("star.fill"), QStringLiteral("Favourite"), 32);
    lit->setLit(true);
    icons->addWidget(lit);
    icons->addStretch();
    col->addLayout(icons);

    auto* chips = new QHBoxLayout;
    auto* on = new QNChip(t("Logins", "تسجيلات الدخول"), QStringLiteral("key.fill"));
    on->setOn(true);
    chips->addWidget(on);
    chips->addWidget(new QNChip(t("Cards", "البطاقات"), QStringLiteral("creditcard")));
    chips->addWidget(new QNChip(t("Notes", "الملاحظات")));
    chips->addSpacing(16);
    chips->addWidget(new QNSegmented({t("All", "الكل"), t("Needs you", "تحتاجك"), t("New", "جديد")}, {}, 1));
    chips->addStretch();
    col->addLayout(chips);

    auto* fields = new QHBoxLayout;
    auto* name = new QNField(t("Name", "الاسم"));
    name->setMinimumWidth(200);
    fields->addWidget(name);
    auto* secret = new QNField(t("Password", "كلمة المرور"), QStringLiteral("secret"), true);
    secret->setMinimumWidth(200);
    fields->addWidget(secret);
    col->addLayout(fields);

    auto* surfaces = new QHBoxLayout;
    auto* glass = new QNGlassView();
    // The surfaces in this line are empty, so each is given a size; they would have no content to
    // take one from.
    glass->setFixedSize(150, 80);
    surfaces->addWidget(glass);
    for (QNCard::Tone tone : {QNCard::Tone::panel, QNCard::Tone::raised, QNCard::Tone::sunken, QNCard::Tone::glass}) {
        auto* card = new QNCard();
        card->setTone(tone);
        card->setFixedSize(110, 80);
        surfaces->addWidget(card);
    }
    auto* dots = new QNDots;
    dots->setFixedSize(34, 4);
    surfaces->addWidget(dots);
    auto* tint = new QNTintedView(QN::accentSoft(), 10, QN::accent());
    tint->setFixedSize(40, 40);
    surfaces->addWidget(tint);
    surfaces->addStretch();
    col->addLayout(surfaces);

    col->addLayout(composites());

    // The Arabic text carries Arabic digits and separators, so the number font is seen with both
    // sets.
    auto* numbers = new QNLabel(t("Score 1,240 · 87%", "النتيجة ١٬٢٤٠ · ٨٧٪"), QNType::number(15), QN::text2());
    col->addWidget(numbers);
    auto* symbols = new QGridLayout;
    const QStringList names = QNSymbol::names();
    for (int i = 0; i < names.size(); ++i) {
        auto* b = new QNIconButton(names[i], names[i], 24);
        symbols->addWidget(b, i / 30, i % 30);
    }
    col->addLayout(symbols);
    return page;
}

} // namespace

// Writes four pictures, one for each pair of language and appearance. Both are settings of the
// whole process, so they are set before a page is built and given back at the end.
TEST(KitShots, EveryViewInBothAppearancesAndLanguages)
{
    const QString root = test::picturesRoot();
    QDir dir(root + QStringLiteral("/kit-shots"));
    // Making "." creates the folder itself together with missing parents, and succeeds as well
    // when it is already there.
    ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
    // Set before the first page exists, so that moving views are built with reduced motion and a
    // picture depends less on the moment it is taken.
    Appearance::shared().setReduceMotion(true);
    for (bool arabic : {false, true}) {
        VaultL::setArabicForTesting(arabic);
        for (auto scheme : {Appearance::Scheme::light, Appearance::Scheme::dark}) {
            Appearance::shared().setForced(scheme);
            // The page lives for one turn of the loop, so none is left over when the next
            // appearance or language is set.
            auto page = kitGallery();
            // At least 900 wide, otherwise as large as the content asks: a hint of 760 by 1400
            // becomes 900 by 1400. The 10 is merely a lower bound for the height.
            page->resize(page->sizeHint().expandedTo(QSize(900, 10)));
            page->show();
            // Lets the pending show and layout events run, so that the picture is taken of a page
            // that is laid out.
            QCoreApplication::processEvents();
            const QString file = dir.filePath(
                QStringLiteral("kit-%1-%2.png")
                    .arg(arabic ? QStringLiteral("ar") : QStringLiteral("en"),
                        scheme == Appearance::Scheme::dark ? QStringLiteral("dark") : QStringLiteral("light")));
            const QImage shot = page->grab().toImage();
            ASSERT_TRUE(shot.save(file)) << file.toStdString();
            // The ground is the page's own background token.
            EXPECT_EQ(shot.pixelColor(2, 2).rgb(), QN::background().resolve(QN::appLook()).rgb());
        }
    }
    // The empty values take the forced language and appearance away again instead of choosing one
    // for later tests.
    VaultL::setArabicForTesting(std::nullopt);
    Appearance::shared().setForced(std::nullopt);
    Appearance::shared().setReduceMotion(false);
}
