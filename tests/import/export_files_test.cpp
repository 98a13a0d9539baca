// Export files on disk: the watcher's look at Downloads and the Desktop, erasing an export, and
// writing one for another manager.
#include "core/VaultError.h"
#include "text/VaultL.h"
#include "import/files/ExportBack.h"
#include "import/files/ExportFile.h"
#include "import/files/ExportWatch.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

namespace {

const QByteArray exportText = "name,url,username,password\nMail,https://mail.example,me,pw-1\n";

void write(const QString& path, const QByteArray& bytes, qint64 modifiedMs)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const struct timeval times[2] = {{time_t(modifiedMs / 1000), suseconds_t(modifiedMs % 1000 * 1000)},
        {time_t(modifiedMs / 1000), suseconds_t(modifiedMs % 1000 * 1000)}};
    ::lutimes(QFile::encodeName(path).constData(), times);
}

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(ExportWatch, FindsOnlyFreshRegularCsvExportsAtTheTopLevel)
{
    QTemporaryDir home;
    const QString downloads = home.filePath(QStringLiteral("Downloads"));
    const QString desktop = home.filePath(QStringLiteral("Desktop"));
    QDir().mkpath(downloads + QStringLiteral("/inner"));
    QDir().mkpath(desktop);
    const qint64 press = QDateTime::currentMSecsSinceEpoch();
    ExportWatch watch({downloads, desktop}, press - 5000);

    // Nothing that should count: too old, wrong name, in a subfolder, a link, a pipe, not an export.
    write(downloads + QStringLiteral("/old.csv"), exportText, press - 6000);
    write(downloads + QStringLiteral("/passwords.csv.txt"), exportText, press);
    write(downloads + QStringLiteral("/inner/passwords.csv"), exportText, press);
    write(home.filePath(QStringLiteral("elsewhere.csv")), exportText, press);
    QFile::link(home.filePath(QStringLiteral("elsewhere.csv")), downloads + QStringLiteral("/link.csv"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(downloads + QStringLiteral("/pipe.csv")).constData(), 0600), 0);
    write(downloads + QStringLiteral("/report.csv"), "month,total\nMay,12\n", press);
    write(downloads + QStringLiteral("/latin1.csv"), "name,url,username,password\nCaf\xe9,https://x.example,a,b\n", press);
    EXPECT_FALSE(watch.tick());
    EXPECT_FALSE(watch.tick());

    // A later proper export on the Desktop, upper-case and four seconds older than the press.
    write(desktop + QStringLiteral("/Passwords.CSV"), exportText, press - 4000);
    const std::optional<ExportWatch::Found> found = watch.tick();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, desktop + QStringLiteral("/Passwords.CSV"));
    EXPECT_EQ(found->text, QString::fromUtf8(exportText));

    // A file that did not count is read again once it changes.
    ExportWatch again({downloads}, press - 5000);
    EXPECT_FALSE(again.tick());
    write(downloads + QStringLiteral("/report.csv"), exportText, press + 1000);
    ASSERT_TRUE(again.tick());
}

TEST(ExportFile, EraseZeroesOnlyTheFileItself)
{
    QTemporaryDir dir;
    const QString other = dir.filePath(QStringLiteral("other.txt"));
    write(other, "keep me", QDateTime::currentMSecsSinceEpoch());

    // A link to another file: the link goes, the other file stays as it was.
    const QString link = dir.filePath(QStringLiteral("link.csv"));
    QFile::link(other, link);
    EXPECT_TRUE(ExportFile::erase(link));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(other), QStringLiteral("keep me"));

    // A second hard link: removed, never overwritten.
    const QString hard = dir.filePath(QStringLiteral("hard.csv"));
    ASSERT_EQ(::link(QFile::encodeName(other).constData(), QFile::encodeName(hard).constData()), 0);
    EXPECT_TRUE(ExportFile::erase(hard));
    EXPECT_EQ(readAll(other), QStringLiteral("keep me"));

    // A plain export: its bytes are zeros before it goes (seen through a descriptor kept open).
    const QString plain = dir.filePath(QStringLiteral("export.csv"));
    write(plain, exportText, QDateTime::currentMSecsSinceEpoch());
    QFile held(plain);
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ExportFile::erase(plain));
    EXPECT_FALSE(QFile::exists(plain));
    EXPECT_EQ(held.readAll(), QByteArray(exportText.size(), '\0'));

    // Empty, read-only, and missing files.
    const QString empty = dir.filePath(QStringLiteral("empty.csv"));
    write(empty, {}, QDateTime::currentMSecsSinceEpoch());
    EXPECT_TRUE(ExportFile::erase(empty));
    const QString locked = dir.filePath(QStringLiteral("locked.csv"));
    write(locked, exportText, QDateTime::currentMSecsSinceEpoch());
    QFile::setPermissions(locked, QFileDevice::ReadOwner);
    EXPECT_TRUE(ExportFile::erase(locked));
    EXPECT_FALSE(QFile::exists(locked));
    EXPECT_FALSE(ExportFile::erase(dir.filePath(QStringLiteral("missing.csv"))));
}

TEST(ExportBack, WritesAPrivateFileAtomically)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(ExportBack::fileName(VaultImport::Style::google));
    EXPECT_TRUE(path.endsWith(QStringLiteral("Quenor Rariv for Google.csv")));
    write(path, "older", QDateTime::currentMSecsSinceEpoch());
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    ExportBack::write(path, QString::fromUtf8(exportText));
    EXPECT_EQ(readAll(path), QString::fromUtf8(exportText));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A file that can't be written is told in the interface's language, never in Qt's own words.
    VaultL::setArabicForTesting(true);
    try {
        ExportBack::write(dir.filePath(QStringLiteral("no/such/folder.csv")), QStringLiteral("x"));
        ADD_FAILURE() << "written into a missing folder";
    } catch (const VaultError& error) {
        EXPECT_EQ(error.shown(), QStringLiteral("تعذّر فتح الملف. تأكّد أن المجلد ما زال موجوداً."));
    }
    VaultL::setArabicForTesting(std::nullopt);
}
