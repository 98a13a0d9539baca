// Pictures of the rest of the kit, light and dark, English and Arabic, for a person to look at:
// build/kit-shots/kit-rest-<language>-<look>.png, and the deep surfaces on their backdrop.
#include "KitTest.h"
#include "support/Folders.h"
#include "text/VaultL.h"
#include "design/tokens/AppLogo.h"
#include "design/messages/QNAlert.h"
#include "design/tokens/QNBlend.h"
#include "design/controls/QNField.h"
#include "design/QNKitFrame.h"
#include "design/controls/QNSettingRow.h"
#include "design/messages/QNSheet.h"
#include "design/VaultList.h"
#include "platform/Appearance.h"

#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using kittest::t;

namespace {

// Fills itself with the kit's background colour, resolved at each paint from the look in force for
// the widget, so a page grabbed under the forced dark scheme gets the dark ground.
class Ground : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QN::background().resolve(QN::effectiveLook(this)));
    }
};

// Lays the pieces out in one column and hands the page, which owns them, to the caller. The layout
// direction is read once, while building, so the language has to be set before the call; the test
// builds a new page for each language and scheme.
std::unique_ptr<QWidget> restOfKitGallery()
{
    auto page = std::make_unique<Ground>();
    page->setLayoutDirection(VaultL::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    auto* col = new QVBoxLayout(page.get());
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(16);

    auto* logos = new QHBoxLayout;
    for (const QString& id : AppLogo::drawnIds())
        logos->addWidget(AppLogo::view(id, 48));
    // The same logos again at 22, in the same row, so the small drawings can be held against the
    // large ones.
    for (const QString& id : AppLogo::drawnIds())
        logos->addWidget(AppLogo::view(id, 22));
    logos->addStretch();
    col->addLayout(logos);

    auto* header = new QNSectionHeader(
        t("Security", "الأمان"), new QNButton(t("See all", "عرض الكل"), QNButton::Kind::quiet, QNButton::Size::small));
    col->addWidget(header);

    auto* section
        = new QNSettingsSection(t("Locking", "القفل"), t("When your vault locks by itself.", "متى تُقفل خزنتك تلقائياً."),
            {new QNSettingRow(t("Lock when the computer sleeps", "اقفل عند سكون الجهاز"), std::nullopt,
                 QNSettingRow::toggle(true, t("Lock on sleep", "القفل عند السكون"))),
                new QNSettingRow(t("Lock after", "اقفل بعد"), t("Ten minutes without use.", "عشر دقائق دون استخدام."),
                    new QNKeyCap(QNKeyCap::keys("l", Qt::ControlModifier | Qt::ShiftModifier)))});
    // This row joins after construction, so the picture also shows a section that grew from two
    // rows to three.
    section->add(new QNSettingRow(t("Show site icons", "اعرض أيقونات المواقع"), std::nullopt,
        QNSettingRow::toggle(false, t("Site icons", "أيقونات المواقع"))));
    // The page is at least 1100 wide, which leaves the column 1052 between its margins; the fixed
    // width stops the rows from stretching that far.
    section->setFixedWidth(520);
    col->addWidget(section);

    auto* tiles = new QHBoxLayout;
    tiles->addWidget(new QNStatTile("128", t("Logins", "تسجيلات الدخول"), "key.fill"));
    tiles->addWidget(new QNStatTile(
        "3", t("Leaked passwords", "كلمات مرور مسرّبة"), "exclamationmark.triangle.fill", QNTone::danger));
    tiles->addWidget(new QNStatTile("92%", t("Strong", "قوية"), "checkmark.shield.fill", QNTone::ok));
    tiles->addWidget(new QNStatTile("7", t("Reused", "مكررة"), "exclamationmark.triangle", QNTone::warn));
    tiles->addStretch();
    col->addLayout(tiles);

    auto* caps = new QHBoxLayout;
    caps->addWidget(new QNKeyCap(QNKeyCap::keys("k", Qt::ControlModifier | Qt::ShiftModifier)));
    // A space has nothing to show on a cap, so keys() spells it out and this one reads Alt+Space.
    caps->addWidget(new QNKeyCap(QNKeyCap::keys(" ", Qt::AltModifier)));
    caps->addWidget(new QNKeyCap(QNKeyCap::keys("\\", Qt::ControlModifier | Qt::AltModifier)));
    for (auto tone : {VaultChip::Tone::neutral, VaultChip::Tone::ok, VaultChip::Tone::warn, VaultChip::Tone::accent})
        caps->addWidget(new VaultChip(
            t("Shared", "مشترك"), tone == VaultChip::Tone::ok ? "checkmark.circle.fill" : "person.2.fill", tone));
    caps->addWidget(linkButton(t("Forgot password?", "نسيت كلمة المرور؟")));
    caps->addStretch();
    col->addLayout(caps);

    auto* rows = new QVBoxLayout;
    rows->setSpacing(0);
    for (int i = 0; i < 3; ++i) {
        auto* row = new VaultRowView;
        row->setFixedSize(360, 40);
        auto* inner = new QHBoxLayout(row);
        inner->setContentsMargins(16, 0, 16, 0);
        inner->addWidget(new QNLabel(i == 0 ? t("GitHub", "GitHub")
                : i == 1                    ? t("Bank", "البنك")
                                            : t("Mail", "البريد"),
            QNType::body(), QN::text()));
        // Only the middle row is selected, and with no spacing between the rows its neighbours
        // touch it above and below.
        row->setSelected(i == 1);
        rows->addWidget(row);
    }
    col->addLayout(rows);

    // A confirmation and a prompt as they would stand over a window.
    auto* alerts = new QHBoxLayout;
    auto* confirm = QNAlert::make(t("Delete this login?", "أتحذف تسجيل الدخول هذا؟"),
        t("It moves to the Trash for 30 days.", "ينتقل إلى المهملات لمدة 30 يوماً."), t("Delete", "احذف"),
        QNWords::cancel(), true, QNTone::danger);
    // Qt::Widget makes the alert an ordinary child, so the row lays it out and it comes into the
    // page's grab instead of opening as a window of its own.
    confirm->setWindowFlags(Qt::Widget);
    alerts->addWidget(confirm);
    auto* prompt = QNAlert::make(
        t("Name this card", "سمِّ هذه البطاقة"), std::nullopt, t("Save", "احفظ"), QNWords::cancel(), false, QNTone::info);
    prompt->setWindowFlags(Qt::Widget);
    auto* field = new QNField(t("Name", "الاسم"), t("Groceries", "البقالة"));
    field->setFixedSize(300, 28);
    prompt->setAccessory(field);
    alerts->addWidget(prompt);
    alerts->addStretch();
    col->addLayout(alerts);

    auto* sheet = new QNSheet(t("Connect a browser", "اربط متصفحاً"),
        t("Pick the browser you use. You can add more later.", "اختر المتصفح الذي تستخدمه. يمكنك إضافة المزيد لاحقاً."),
        nullptr, t("Connect", "اربط"), QNWords::cancel(), false,
        {new QNButton(t("Help", "مساعدة"), QNButton::Kind::quiet)});
    // The row holds the two alerts at 0 and 1 and the stretch at 2. Inserting at 2 puts the sheet
    // next to the prompt; added at the end it would stand beyond the stretch.
    alerts->insertWidget(2, sheet);
    return page;
}

std::unique_ptr<QWidget> deep()
{
    auto page = std::make_unique<QWidget>();
    page->setLayoutDirection(VaultL::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    // The test samples the pixel at (450, 415), so this size is part of the check: 450 is half the
    // width, and 415 falls in the 24 points kept free under the content, which begin at 396.
    page->resize(900, 420);
    QNBlendBackdrop::fill(page.get());
    auto* col = new QVBoxLayout(page.get());
    col->setContentsMargins(0, 0, 0, 24);
    auto* bar = new VaultToolbar(QStringLiteral("Quenor Rariv"));
    bar->trailing()->addWidget(
        new QNButton(t("New item", "عنصر جديد"), QNButton::Kind::primary, QNButton::Size::small, "plus"));
    col->addWidget(bar);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(32, 24, 32, 0);
    const QString heading = QNBlend::headline(t("Your vault", "خزنتك"));
    // The font is chosen from the finished heading because serif() looks at the text: Arabic is
    // set smaller than the size asked for, and without Italiana.
    auto* title = new QNLabel(heading, QNBlend::serif(QNBlend::pageSize, heading), QNBlend::text());
    body->addWidget(title);
    auto* cards = new QHBoxLayout;
    for (const char* figure : {"128", "£240", "92"}) {
        auto* card = QNCard::glass(QNRadius::card);
        card->setFixedSize(200, 110);
        auto* inside = new QVBoxLayout(card);
        const QString text = QString::fromUtf8(figure);
        // The figure's size depends on its text too: asked for 40, the pound amount comes out at
        // 32.8.
        inside->addWidget(new QNLabel(text, QNBlend::figure(QNBlend::cardSize, text), QNBlend::text()));
        inside->addWidget(new QNLabel(t("this month", "هذا الشهر"), QNType::small(), QNBlend::lede()));
        cards->addWidget(card);
    }
    cards->addWidget(new Hairline(true));
    cards->addStretch();
    body->addLayout(cards);
    body->addStretch();
    col->addLayout(body, 1);
    return page;
}

} // namespace

TEST(KitShots, TheRestOfTheKitInBothAppearancesAndLanguages)
{
    const QString root = test::picturesRoot();
    QDir dir(root + QStringLiteral("/kit-shots"));
    // Making "." creates the folder itself with its missing parents; saving a picture does not
    // create folders and would fail.
    ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
    // Set before a page is built, so the backdrop's pools stand still and counted figures show
    // their end value at once. A grab in the middle of a movement would differ from run to run.
    Appearance::shared().setReduceMotion(true);
    for (bool arabic : {false, true}) {
        VaultL::setArabicForTesting(arabic);
        const QString language = arabic ? QStringLiteral("ar") : QStringLiteral("en");
        for (auto scheme : {Appearance::Scheme::light, Appearance::Scheme::dark}) {
            Appearance::shared().setForced(scheme);
            auto page = restOfKitGallery();
            // The height follows the size hint and the width is at least 1100: a hint of 900 by
            // 1300 becomes 1100 by 1300.
            page->resize(page->sizeHint().expandedTo(QSize(1100, 10)));
            page->show();
            QCoreApplication::processEvents();
            const QString look = scheme == Appearance::Scheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
            const QString file = dir.filePath(QStringLiteral("kit-rest-%1-%2.png").arg(language, look));
            ASSERT_TRUE(page->grab().toImage().save(file)) << file.toStdString();
        }
        // One deep picture for each language, taken while the dark scheme of the loop's last turn
        // is still forced. With the four gallery pictures that makes six files.
        auto surface = deep();
        surface->show();
        QCoreApplication::processEvents();
        const QString file = dir.filePath(QStringLiteral("kit-rest-%1-deep.png").arg(language));
        const QImage shot = surface->grab().toImage();
        ASSERT_TRUE(shot.save(file)) << file.toStdString();
        // The backdrop's ground shows at the bottom edge: deep ink, whatever the appearance.
        EXPECT_LT(shot.pixelColor(450, 415).lightness(), 60);
    }
    // Language, scheme and motion are shared by the whole process, so later tests would inherit
    // them. An empty value lifts the override instead of choosing a setting.
    VaultL::setArabicForTesting(std::nullopt);
    Appearance::shared().setForced(std::nullopt);
    Appearance::shared().setReduceMotion(false);
}
