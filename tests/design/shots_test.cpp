// Writes every kit view, light and dark, English and Arabic, to PNG files for a person to look at.
#include "core/VaultL.h"
#include "design/QNButton.h"
#include "design/QNChip.h"
#include "design/QNField.h"
#include "design/QNMotion.h"
#include "design/QNSurface.h"
#include "design/QNType.h"
#include "design/QNViews.h"
#include "platform/Appearance.h"

#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

QString t(const char* en, const char* ar)
{
    return VaultL::t(QString::fromUtf8(en), QString::fromUtf8(ar));
}

// Paints the window ground in the page's appearance.
class Page : public QNCard {
public:
    Page()
        : QNCard(0)
    { }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QN::background().resolve(look()));
    }
};

std::unique_ptr<QWidget> gallery()
{
    auto page = std::make_unique<Page>();
    page->setLayoutDirection(VaultL::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    auto* col = new QVBoxLayout(page.get());
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(14);

    auto* brand = new QNLabel(
        QStringLiteral("Quenor Rariv"), QNType::brandName(QStringLiteral("Quenor Rariv"), 34), QN::text());
    col->addWidget(brand);
    col->addWidget(Brand::displayLabel(t("Your vault", "خزنتك"), 38, QN::text()));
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
    buttons->addStretch();
    col->addLayout(buttons);

    auto* icons = new QHBoxLayout;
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

TEST(KitShots, EveryViewInBothAppearancesAndLanguages)
{
    const QString root = qEnvironmentVariable("RARIV_BUILD", QDir::currentPath());
    QDir dir(root + QStringLiteral("/kit-shots"));
    ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
    Appearance::shared().setReduceMotion(true);
    for (bool arabic : {false, true}) {
        VaultL::setArabicForTesting(arabic);
        for (auto scheme : {Appearance::Scheme::light, Appearance::Scheme::dark}) {
            Appearance::shared().setForced(scheme);
            auto page = gallery();
            page->resize(page->sizeHint().expandedTo(QSize(900, 10)));
            page->show();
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
    VaultL::setArabicForTesting(std::nullopt);
    Appearance::shared().setForced(std::nullopt);
    Appearance::shared().setReduceMotion(false);
}
