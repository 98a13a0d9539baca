/*
 * Makes a uniquely named folder, hands out paths inside it and deletes the whole tree in the
 * destructor. m_noted remembers which of two routes made the folder, because the same route must
 * remove it: Paths for a noted one, removeTree for one made here.
 */
#include "trash/files/WorkFolder.h"

#include "platform/FileError.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// Hidden, so one made beside a destination folder stays out of the way while it lives.
const QString prefix = QStringLiteral(".rariv-work-");

void removeTree(const QString& path)
{
    // The destructor calls this, so errors are dropped instead of thrown.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), ignored);
}

} // namespace

WorkFolder::WorkFolder(const QString& base, bool ownBase)
{
    if (!ownBase) {
        m_path = Paths::workFolderIn(base);
        m_noted = true;
        return;
    }
    if (!Paths::makePrivateFolder(base))
        throw FileError(base, QStringLiteral("can't make a private folder here"));
    QByteArray pattern = QFile::encodeName(QDir(base).filePath(prefix + QStringLiteral("XXXXXX")));
    // mkdtemp makes the folder 0700 and writes its unique letters over the X's in place, so m_path
    // is taken from the changed buffer.
    if (!::mkdtemp(pattern.data()))
        throw FileError(base, QString::fromLocal8Bit(std::strerror(errno)));
    m_path = QFile::decodeName(pattern);
}

WorkFolder::~WorkFolder()
{
    if (m_noted)
        Paths::removeWorkFolder(m_path);
    else
        removeTree(m_path);
}

QString WorkFolder::file(const QString& name) const
{
    return QDir(m_path).filePath(name);
}

void WorkFolder::clearStale(const QString& base)
{
    // Hidden is needed because the prefix starts with a dot. Folders still in use match too, so
    // call this before any is made.
    const QStringList stale = QDir(base).entryList({prefix + QLatin1Char('*')},
        QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& name : stale)
        removeTree(QDir(base).filePath(name));
}
