#include "app/launch/AppConfig.h"
#include "support/Folders.h"
#include "text/VaultL.h"
#include "window/EmergencyKit.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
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
QList<Word> kitWords(const QString& pdf, QSizeF* page = nullptr)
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

} // namespace

// The fixture shares the name of the kit's own functions, so the tests live in a namespace of
// their own and reach those functions as ::EmergencyKit.
namespace window_tests {

class EmergencyKit : public ::testing::Test {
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

// The page's texts stand where the layout puts them, on one A4 page.
TEST_F(EmergencyKit, PageTextsReadBackAtTheirPlaces)
{
    const QString path = dir.filePath(::EmergencyKit::fileName());
    ASSERT_FALSE(::EmergencyKit::write(path, email, key));
    QSizeF page;
    const QList<Word> all = kitWords(path, &page);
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
    const auto footer = word(all, ::EmergencyKit::company().split(QLatin1Char(' ')).last());
    ASSERT_TRUE(footer);
    EXPECT_GT(footer->box.top(), 800);
}

TEST_F(EmergencyKit, ArabicPageKeepsTheKeyAndEmailAsTheyAre)
{
    VaultL::setArabicForTesting(true);
    const QString path = dir.filePath(QStringLiteral("ar.pdf"));
    ASSERT_FALSE(::EmergencyKit::write(path, email, key));
    const QList<Word> all = kitWords(path);
    EXPECT_TRUE(word(all, key.text()));
    EXPECT_TRUE(word(all, email));
    EXPECT_TRUE(word(all, QStringLiteral("Rariv")));
    EXPECT_FALSE(word(all, QStringLiteral("EMERGENCY")));
    // The document's title, which viewers show in their title bar, is in Arabic too.
    QProcess info;
    info.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString head = QString::fromUtf8(info.readAllStandardOutput()).section(QStringLiteral("</head>"), 0, 0);
    EXPECT_TRUE(head.contains(QStringLiteral("<title>مجموعة الطوارئ لـ Quenor Rariv</title>"))) << head.toStdString();

    // The page reads from the right: texts end where the English ones start, mirrored across it.
    struct Place {
        QString text;
        qreal right;
    };
    for (const Place& p : QList<Place> {{QStringLiteral("Rariv"), 595 - 124}, {email, 595 - 66}, {key.text(), 595 - 70},
             {::EmergencyKit::company().split(QLatin1Char(' ')).last(), 595}}) {
        const auto w = word(all, p.text);
        ASSERT_TRUE(w) << p.text.toStdString();
        if (p.right < 595) {
            EXPECT_NEAR(w->box.right(), p.right, 2.5) << p.text.toStdString();
        }
    }

    // A picture of each page beside the tests' other pictures, to be read by eye.
    const QString build = test::picturesRoot();
    if (test::fromTheBuild() && !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) {
        QDir().mkpath(build + QStringLiteral("/pictures"));
        VaultL::setArabicForTesting(false);
        const QString en = dir.filePath(QStringLiteral("en.pdf"));
        ASSERT_FALSE(::EmergencyKit::write(en, email, key));
        for (const auto& [pdf, name] :
            {std::pair {path, QStringLiteral("kit-pdf-ar")}, std::pair {en, QStringLiteral("kit-pdf-en")}})
            QProcess::execute(QStringLiteral("pdftoppm"),
                {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-singlefile"), pdf,
                    build + QStringLiteral("/pictures/") + name});
    }
}

// The file holds the Secret Key: owner-only from the start, and an older file is replaced whole.
TEST_F(EmergencyKit, WritesOwnerOnlyAndReplacesAnOlderFile)
{
    const QString path = dir.filePath(::EmergencyKit::fileName());
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(200000, 'x'));
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    ASSERT_FALSE(::EmergencyKit::write(path, email, key));
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().startsWith("%PDF"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);

    // A folder that cannot be written to gives the reason and no setting.
    EXPECT_TRUE(::EmergencyKit::write(dir.filePath(QStringLiteral("missing/kit.pdf")), email, key));
    EXPECT_FALSE(::EmergencyKit::saveTo(dir.filePath(QStringLiteral("missing/kit.pdf")), email, key, nullptr));
    EXPECT_FALSE(AppConfig::defaults().value(QStringLiteral("setup.kit")).toBool());
    EXPECT_TRUE(::EmergencyKit::saveTo(path, email, key, nullptr));
    EXPECT_TRUE(AppConfig::defaults().value(QStringLiteral("setup.kit")).toBool());
    AppConfig::defaults().remove(QStringLiteral("setup.kit"));
}

// The save panel opens in the person's Documents folder, or their home folder when there is none,
// not in whatever folder the application was started from.
TEST_F(EmergencyKit, SavePanelOpensInDocumentsElseHome)
{
    const QByteArray home = qgetenv("HOME");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(dir.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral(".config"))));
    for (const bool documents : {false, true}) {
        if (documents) {
            ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Documents")));
        }
        const QString expected = documents ? dir.filePath(QStringLiteral("Documents")) : dir.path();
        QWidget window;
        window.show();
        ::EmergencyKit::save(email, key, &window);
        auto* panel = window.findChild<QFileDialog*>();
        ASSERT_TRUE(panel);
        EXPECT_EQ(QFileInfo(panel->directory().path()).canonicalFilePath(), QFileInfo(expected).canonicalFilePath());
        EXPECT_NE(panel->directory().path(), QDir::currentPath());
        panel->reject();
    }
    qputenv("HOME", home);
    if (config.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", config);
}

} // namespace window_tests
