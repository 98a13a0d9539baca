#include "platform/peers/InstalledFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sys/stat.h>

namespace InstalledFiles {

struct Memo::Seen {
    // What lstat gave for a path (none: nothing there), and what stat gave.
    QHash<QString, std::optional<struct stat>> lstats;
    QHash<QString, std::optional<struct stat>> stats;
    QHash<QString, QString> canonical;
};

namespace {

thread_local Memo::Seen* active = nullptr;

template <class Read>
std::optional<struct stat> remembered(QHash<QString, std::optional<struct stat>>* seen, const QString& path, Read read)
{
    if (seen) {
        const auto found = seen->constFind(path);
        if (found != seen->cend())
            return *found;
    }
    struct stat info { };
    std::optional<struct stat> out;
    if (read(QFile::encodeName(path).constData(), &info) == 0)
        out = info;
    if (seen)
        seen->insert(path, out);
    return out;
}

std::optional<struct stat> statOf(const QString& path)
{
    return remembered(active ? &active->stats : nullptr, path, ::stat);
}

std::optional<struct stat> lstatOf(const QString& path)
{
    return remembered(active ? &active->lstats : nullptr, path, ::lstat);
}

// The path with every link resolved, as QFileInfo::canonicalFilePath gives it; empty when it
// names nothing. A file that is no link sits in its folder's real path, so a folder's is
// resolved once for all the files in it.
QString canonical(const QString& path)
{
    if (active) {
        const auto found = active->canonical.constFind(path);
        if (found != active->canonical.cend())
            return *found;
    }
    QString out;
    const QString clean = QDir::cleanPath(path);
    const auto info = lstatOf(clean);
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    if (info && !S_ISLNK(info->st_mode) && slash > 0 && clean.startsWith(QLatin1Char('/'))) {
        const QString folder = canonical(clean.left(slash));
        if (!folder.isEmpty())
            out = (folder == QLatin1String("/") ? folder : folder + QLatin1Char('/')) + clean.mid(slash + 1);
    } else if (info) {
        out = QFileInfo(clean).canonicalFilePath();
    }
    if (active)
        active->canonical.insert(path, out);
    return out;
}

bool rootOnly(const std::optional<struct stat>& info, bool mustBeFile)
{
    if (!info || (mustBeFile && !S_ISREG(info->st_mode)))
        return false;
    return info->st_uid == 0 && (info->st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

Memo::Memo()
    : m_seen(new Seen)
    , m_outer(active)
{
    active = m_seen;
}

Memo::~Memo()
{
    active = m_outer;
    delete m_seen;
}

bool systemOwned(const QString& path, const QString& root)
{
    const QString real = canonical(path);
    const QString base = root == QLatin1String("/") ? root : canonical(root);
    if (real.isEmpty() || base.isEmpty())
        return false;
    const QString inside = base == QLatin1String("/") ? real : real.mid(base.size());
    if (!real.startsWith(base == QLatin1String("/") ? base : base + QLatin1Char('/'))
        || !(inside.startsWith(QLatin1String("/usr/")) || inside.startsWith(QLatin1String("/opt/"))))
        return false;
    // The real path's last part is no link, so what lstat saw of it is the file itself.
    if (!rootOnly(lstatOf(real), true))
        return false;
    // A folder someone else may write to lets them swap the file after this check.
    for (qsizetype slash = real.lastIndexOf(QLatin1Char('/')); slash >= 0;
         slash = slash == 0 ? -1 : real.lastIndexOf(QLatin1Char('/'), slash - 1)) {
        if (!rootOnly(statOf(slash == 0 ? QStringLiteral("/") : real.left(slash)), false))
            return false;
    }
    return true;
}

FileIdentity identityAt(const QString& path)
{
    const auto info = statOf(path);
    return info ? FileIdentity {quint64(info->st_dev), quint64(info->st_ino)} : FileIdentity {};
}

} // namespace InstalledFiles
