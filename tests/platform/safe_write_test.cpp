// Whole-or-nothing writes: the mode a file gets, and what a failed or interrupted write leaves.
#include "platform/files/SafeWrite.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>

namespace {

mode_t modeOf(const QString& path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// An owner-only write narrows a file that was open to others; a usual one keeps the old mode.
TEST(SafeWrite, ModeOfTheWrittenFile)
{
    const struct {
        SafeWrite::Access access;
        mode_t before;
        mode_t after;
    } cases[] = {
        {SafeWrite::Access::ownerOnly, 0644, 0600},
        {SafeWrite::Access::ownerOnly, 0, 0600}, // a new file
        {SafeWrite::Access::usual, 0640, 0640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("kept"));
        if (c.before) {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
            old.close();
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.before), 0);
        }
        EXPECT_EQ(SafeWrite::write(path, QByteArray("new"), c.access), std::nullopt);
        EXPECT_EQ(contentsOf(path), "new");
        EXPECT_EQ(modeOf(path), c.after);
    }
}

// A writer that fails or throws part-way leaves the old file as it was and nothing beside it.
TEST(SafeWrite, FailureLeavesTheOldFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("kept"));
    ASSERT_EQ(SafeWrite::write(path, QByteArray("old")), std::nullopt);

    const auto refused = SafeWrite::write(path, [](QIODevice& out) {
        out.write("half");
        return false;
    });
    EXPECT_TRUE(refused.has_value());
    EXPECT_THROW(SafeWrite::write(path,
                     [](QIODevice& out) -> bool {
                         out.write("half");
                         throw std::runtime_error("cut off");
                     }),
        std::runtime_error);

    EXPECT_EQ(contentsOf(path), "old");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("kept")});
}

TEST(SafeWrite, UnwritableFolderIsAnError)
{
    const auto error = SafeWrite::write(QStringLiteral("/proc/no-such-folder/file"), QByteArray("x"));
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->text.isEmpty());
    EXPECT_NE(error->error, QFileDevice::NoError);
}
