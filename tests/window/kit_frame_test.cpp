#include "app/launch/AppConfig.h"
#include "core/VaultL.h"
#include "window/DoorRules.h"
#include "window/EmergencyKit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

struct Word {
    QString text;
    QRectF box;
};

// The words of a PDF with their boxes in points from the page's top left, as poppler reads them.
QList<Word> words(const QString& pdf, QSizeF* page = nullptr)
{
    QProcess run;
    run.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!run.waitForFinished(30000) || run.exitCode() != 0)
        return {};
    QList<Word> found;
    QXmlStreamReader xml(run.readAllStandardOutput());
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("page") && page)
            *page = QSizeF(a.value(QLatin1String("width")).toDouble(), a.value(QLatin1String("height")).toDouble());
        if (xml.name() == QLatin1String("word")) {
            const qreal x = a.value(QLatin1String("xMin")).toDouble();
            const qreal y = a.value(QLatin1String("yMin")).toDouble();
            const QRectF box(
                x, y, a.value(QLatin1String("xMax")).toDouble() - x, a.value(QLatin1String("yMax")).toDouble() - y);
            found << Word {xml.readElementText(), box};
        }
    }
    return found;
}

std::optional<Word> word(const QList<Word>& all, const QString& text, int nth = 0)
{
    for (const Word& w : all)
        if (w.text == text && nth-- == 0)
            return w;
    return std::nullopt;
}

class Kit : public ::testing::Test {
protected:
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        AppConfig::resetDefaultsForTesting();
        VaultL::setArabicForTesting(false);
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { VaultL::setArabicForTesting(std::nullopt); }

    QTemporaryDir dir;
    SecretKey key = SecretKey::make();
    QString email = QStringLiteral("someone.with.a.long.address@example.org");
};

} // namespace

// The page's texts stand where the layout puts them, on one A4 page.
TEST_F(Kit, PageTextsReadBackAtTheirPlaces)
{
    const QString path = dir.filePath(EmergencyKit::fileName());
    ASSERT_FALSE(EmergencyKit::write(path, email, key));
    QSizeF page;
    const QList<Word> all = words(path, &page);
    ASSERT_FALSE(all.isEmpty()) << "pdftotext read nothing";
    EXPECT_NEAR(page.width(), 595.3, 0.5);
    EXPECT_NEAR(page.height(), 841.9, 0.5);

    // Each text's first word starts at its rectangle's left edge and within its first line.
    struct Place {
        QString text;
        qreal x, y;
        int nth = 0;
    };
    const QList<Place> places = {
        {QStringLiteral("Quenor"), 124, 40},
        {QStringLiteral("EMERGENCY"), 125, 74},
        {QStringLiteral("Your"), 48, 170},
        {QStringLiteral("Made"), 48, 202},
        {QStringLiteral("With"), 48, 230},
        {QStringLiteral("EMAIL"), 66, 302},
        {email, 66, 318},
        {QStringLiteral("SECRET"), 70, 376},
        {key.text(), 70, 396},
        {QStringLiteral("Type"), 70, 430},
        {QStringLiteral("RARIV"), 66, 484},
        {QStringLiteral("How"), 48, 570},
        {QStringLiteral("Download"), 80, 602.5},
        {QStringLiteral("KEEP"), 72, 716},
        {QStringLiteral("Printed,"), 64, 734},
        {QStringLiteral("DON'T"), 331, 716},
    };
    for (const Place& p : places) {
        const auto w = word(all, p.text, p.nth);
        ASSERT_TRUE(w) << p.text.toStdString();
        EXPECT_NEAR(w->box.left(), p.x, 2.5) << p.text.toStdString();
        EXPECT_GE(w->box.top(), p.y - 1) << p.text.toStdString();
        EXPECT_LE(w->box.top(), p.y + 8) << p.text.toStdString();
    }
    // The step numbers sit centred in their circles; the footer is centred on the page.
    const auto two = word(all, QStringLiteral("2"));
    ASSERT_TRUE(two);
    EXPECT_NEAR(two->box.center().x(), 58, 1.5);
    EXPECT_NEAR(two->box.top(), 630 + 3.5, 6);
    const auto footer = word(all, EmergencyKit::company().split(QLatin1Char(' ')).last());
    ASSERT_TRUE(footer);
    EXPECT_GT(footer->box.top(), 800);
}

TEST_F(Kit, ArabicPageKeepsTheKeyAndEmailAsTheyAre)
{
    VaultL::setArabicForTesting(true);
    const QString path = dir.filePath(QStringLiteral("ar.pdf"));
    ASSERT_FALSE(EmergencyKit::write(path, email, key));
    const QList<Word> all = words(path);
    EXPECT_TRUE(word(all, key.text()));
    EXPECT_TRUE(word(all, email));
    EXPECT_TRUE(word(all, QStringLiteral("Rariv")));
    EXPECT_FALSE(word(all, QStringLiteral("EMERGENCY")));
}

// The file holds the Secret Key: owner-only from the start, and an older file is replaced whole.
TEST_F(Kit, WritesOwnerOnlyAndReplacesAnOlderFile)
{
    const QString path = dir.filePath(EmergencyKit::fileName());
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(200000, 'x'));
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    ASSERT_FALSE(EmergencyKit::write(path, email, key));
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().startsWith("%PDF"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);

    // A folder that cannot be written to gives the reason and no setting.
    EXPECT_TRUE(EmergencyKit::write(dir.filePath(QStringLiteral("missing/kit.pdf")), email, key));
    EXPECT_FALSE(EmergencyKit::saveTo(dir.filePath(QStringLiteral("missing/kit.pdf")), email, key, nullptr));
    EXPECT_FALSE(AppConfig::defaults().value(QStringLiteral("setup.kit")).toBool());
    EXPECT_TRUE(EmergencyKit::saveTo(path, email, key, nullptr));
    EXPECT_TRUE(AppConfig::defaults().value(QStringLiteral("setup.kit")).toBool());
    AppConfig::defaults().remove(QStringLiteral("setup.kit"));
}

// The door's columns: the fan shows from 752 points on and the column does not move when it goes;
// wide windows keep the card at 380 and the gap at 96, centred.
TEST(DoorFrame, PlacesTheColumnsAndHidesTheFanWhenNarrow)
{
    const auto column = [](qreal) { return qreal(400); };
    const DoorRules::Frame at752 = DoorRules::place({752, 700}, column, 340);
    const DoorRules::Frame at751 = DoorRules::place({751, 700}, column, 340);
    EXPECT_TRUE(at752.fanShown);
    EXPECT_FALSE(at751.fanShown);
    EXPECT_EQ(at752.column.left(), 40);
    EXPECT_EQ(at751.column.left(), 40);
    EXPECT_EQ(at752.cardWidth, 280);
    EXPECT_EQ(at752.gap, 24);

    const DoorRules::Frame wide = DoorRules::place({1240, 780}, column, 340);
    EXPECT_EQ(wide.cardWidth, 380);
    EXPECT_EQ(wide.gap, 96);
    EXPECT_EQ(wide.fan.left() - wide.column.right(), 96);
    EXPECT_DOUBLE_EQ(wide.column.left(), 1240 - wide.fan.right());
    // Centred 23 points below the middle, the fan level with the column.
    EXPECT_DOUBLE_EQ(wide.column.center().y(), 780 / 2.0 + 23);
    EXPECT_DOUBLE_EQ(wide.fan.center().y(), wide.column.center().y());

    // Short of room the gap gives way before the card.
    const DoorRules::Frame mid = DoorRules::place({900, 780}, column, 340);
    EXPECT_EQ(mid.cardWidth, 380);
    EXPECT_EQ(mid.gap, 900 - 80 - 380 - 368);
    // A tall column never slides under the toolbar.
    const DoorRules::Frame low = DoorRules::place(
        {1240, 500}, [](qreal) { return qreal(600); }, 340);
    EXPECT_EQ(low.column.top(), 46 + 24);
}

TEST(DoorRules, FirstCardAndStrength)
{
    using DoorRules::Step;
    EXPECT_EQ(DoorRules::firstStep(true, true), Step::unlock);
    EXPECT_EQ(DoorRules::firstStep(false, true), Step::make);
    EXPECT_EQ(DoorRules::firstStep(false, false), Step::signIn);

    EXPECT_EQ(DoorRules::strength(QString()), 0);
    EXPECT_EQ(DoorRules::strength(QStringLiteral("short")), 1);
    EXPECT_EQ(DoorRules::strength(QStringLiteral("123456789012345")), 1);
    EXPECT_EQ(DoorRules::strength(QStringLiteral("abababababababab")), 1);
    EXPECT_EQ(DoorRules::strength(QStringLiteral("plainlowercase")), 1); // one kind: 2 − 1
    EXPECT_EQ(DoorRules::strength(QStringLiteral("Mixed case 12")), 2);
    EXPECT_EQ(DoorRules::strength(QStringLiteral("Mixed case 12 more")), 3);
    EXPECT_EQ(DoorRules::strength(QStringLiteral("Mixed case 12 and more")), 4);
    // Characters as a person counts them: an accent written as two code points is one.
    EXPECT_EQ(DoorRules::visibleLength(QStringLiteral("e\u0301e\u0301")), 2);
}
