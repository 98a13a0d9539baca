// The password import sheet with the real test store and a temporary Downloads and Desktop:
// opening a source's app or page, the watch that finds an export, a single import and a run over
// every installed source, erasing or keeping the exports, and pictures in both languages.
#include "app/views/WrapLabel.h"
#include "design/controls/QNButton.h"
#include "design/windows/OffScreen.h"
#include "import/ImportDesk.h"
#include "import/ImportVault.h"
#include "import/sheets/Coach.h"
#include "import/sheets/ImportReviewSheet.h"
#include "import/files/ExportWatch.h"
#include "import/sheets/ImportSheet.h"
#include "platform/WaitFor.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <algorithm>
#include <QTemporaryDir>

namespace {

using Source = VaultImport::Source;
using importtest::Desk;

ImportSheet* openSheet(importtest::Vault& vault)
{
    ImportSheet* sheet = ImportSheet::openOver(nullptr, *vault.session);
    sheet->show();
    return sheet;
}

// Presses through the review sheet the watcher opened, bringing everything in.
void review()
{
    auto* sheet = qobject_cast<ImportReviewSheet*>(Sheet::openSheets().last());
    ASSERT_TRUE(sheet);
    test::runTask(sheet->next());
    test::runTask(sheet->next());
}

} // namespace

TEST(ImportSheet, OpensTheSourceAndWatches)
{
    importtest::Vault vault(QStringLiteral("import-open@example.org"));
    Desk desk;
    desk.installed = {QStringLiteral("firefox-esr")};
    ImportSheet* sheet = openSheet(vault);
    EXPECT_EQ(sheet->source(), Source::apple);
    EXPECT_TRUE(sheet->eraseBox()->isChecked());

    sheet->pickSource(Source::lastPass);
    sheet->openForMe();
    EXPECT_EQ(desk.opened, QList<QUrl> {QUrl(QStringLiteral("https://lastpass.com/vault/"))});
    EXPECT_TRUE(sheet->watching());
    EXPECT_TRUE(Coach::shared().isVisible());

    sheet->pickSource(Source::bitwarden);
    sheet->openForMe();
    EXPECT_TRUE(desk.started.isEmpty());
    EXPECT_EQ(desk.opened.size(), 1);
    EXPECT_TRUE(sheet->watching());
    sheet->pickSource(Source::firefox);
    sheet->openForMe();
    EXPECT_EQ(desk.started, QStringList {QStringLiteral("/usr/bin/firefox-esr about:logins")});

    // A CSV that is no export is passed over; the export on the Desktop is found and reviewed.
    QFile report(QDir(desk.downloads).filePath(QStringLiteral("report.csv")));
    report.open(QIODevice::WriteOnly);
    report.write("month,total\nMay,3\n");
    report.close();
    sheet->watchTick();
    EXPECT_TRUE(sheet->watching());
    const QString path = desk.drop(desk.desktop, QStringLiteral("Firefox Passwords.csv"), 2);
    sheet->watchTick();
    EXPECT_FALSE(sheet->watching());
    EXPECT_TRUE(Coach::shared().step()->text().endsWith(QStringLiteral("GOT IT")));
    review();
    EXPECT_EQ(sheet->summary()->text(),
        QStringLiteral("Done: 2 locked in from Firefox Passwords.csv, and the export file is erased."));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(sheet->mainButton()->title(), QStringLiteral("Done"));
    EXPECT_FALSE(Coach::shared().isVisible());
    EXPECT_EQ(vault.live(VaultRecord::Kind::login).size(), 2);

    // Dismissing while watching stops the watch and hides the coach.
    sheet->openForMe();
    sheet->dismiss();
    EXPECT_FALSE(sheet->watching());
    EXPECT_FALSE(Coach::shared().isVisible());
}

TEST(ImportSheet, AllSourcesOneByOneKeepingTheExports)
{
    importtest::Vault vault(QStringLiteral("import-all@example.org"));
    Desk desk;
    desk.installed = {QStringLiteral("google-chrome"), QStringLiteral("firefox")};
    ImportSheet* sheet = openSheet(vault);
    sheet->eraseBox()->setChecked(false);
    EXPECT_FALSE(ImportSheet::erases());

    sheet->everywhere();
    EXPECT_EQ(sheet->source(), Source::google);
    EXPECT_EQ(sheet->queue(), QList<Source> {Source::firefox});
    EXPECT_EQ(Coach::shared().step()->text(), QStringLiteral("QUENOR RARIV · 1 OF 2: GOOGLE"));
    const QString first = desk.drop(desk.downloads, QStringLiteral("Chrome Passwords.csv"));
    sheet->watchTick();
    review();
    EXPECT_TRUE(sheet->nextSlot()->findChildren<QWidget*>().isEmpty());
    EXPECT_EQ(sheet->mainButton()->title(), QStringLiteral("Move the export file to the Trash"));

    // The next source in the queue follows a moment after.
    EXPECT_TRUE(test::waitFor([&] { return sheet->source() == Source::firefox; }, 10000));
    EXPECT_EQ(Coach::shared().step()->text(), QStringLiteral("QUENOR RARIV · 2 OF 2: FIREFOX"));
    const QString second = desk.drop(desk.downloads, QStringLiteral("Firefox Passwords.csv"));
    sheet->watchTick();
    review();
    EXPECT_EQ(sheet->exports(), (QStringList {first, second}));
    EXPECT_EQ(sheet->summary()->text(),
        QStringLiteral("Done: 1 locked in from Firefox Passwords.csv. The export file is plain text, so bin it now."));
    EXPECT_FALSE(Coach::shared().isVisible());

    // Both kept exports go to the Trash of the temporary home with one press.
    qputenv("XDG_DATA_HOME", QFile::encodeName(desk.home.filePath(QStringLiteral("data"))));
    sheet->trashExport();
    qunsetenv("XDG_DATA_HOME");
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_FALSE(Sheet::openSheets().contains(sheet));

    ImportSheet* none = openSheet(vault);
    desk.installed.clear();
    none->everywhere();
    EXPECT_EQ(none->message()->text(), QStringLiteral("No browsers or password apps found on this computer."));
    none->read(desk.downloads + QStringLiteral("/missing.csv"));
    EXPECT_EQ(none->message()->text(), QStringLiteral("That file couldn't be read."));
    // A spreadsheet's Windows-1252 export is read, and the review shows it as read.
    QFile western(desk.downloads + QStringLiteral("/western.csv"));
    ASSERT_TRUE(western.open(QIODevice::WriteOnly));
    western.write("name,url,username,password\nCaf\xE9,https://cafe.example,ann,p\xE4ss\n");
    western.close();
    none->read(western.fileName());
    auto* shown = qobject_cast<ImportReviewSheet*>(Sheet::openSheets().last());
    ASSERT_TRUE(shown) << none->message()->text().toStdString();
    const QList<QLabel*> labels = shown->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.cbegin(), labels.cend(), [](const QLabel* label) { return label->text() == QStringLiteral("Café"); }));
    shown->close();
    // One byte over the most is refused, saying so and what the most is.
    QFile large(desk.downloads + QStringLiteral("/large.csv"));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly) && large.resize(ExportWatch::largest + 1));
    large.close();
    none->read(large.fileName());
    EXPECT_EQ(none->message()->text(), QStringLiteral("That file is too large to bring in. The most is 32 MB."));
    none->dismiss();
}
