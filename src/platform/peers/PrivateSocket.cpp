/*
 * Sets up a local server socket and probes existing ones. listen checks the path's length, then
 * the folder, then whatever already sits at the path, and binds only once all three pass, so a
 * path that is too long leaves no new folder behind. Lengths are counted in encoded bytes, not
 * characters, since one character may take several.
 */
#include "platform/peers/PrivateSocket.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace PrivateSocket {

namespace {

bool privateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // An existing folder passes here because the checks below judge it; a missing parent fails, as
    // mkdir makes one level only.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info { };
    if (::lstat(path.constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0777) == 0700;
}

} // namespace

qsizetype maxPath()
{
    return qsizetype(sizeof(sockaddr_un::sun_path)) - 1;
}

bool answers(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    if (bytes.size() > maxPath())
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    // A Unix socket with no listener refuses at once; nothing here waits.
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

Result listen(QLocalServer& server, const QString& path)
{
    if (QFile::encodeName(path).size() > maxPath())
        return Result::pathTooLong;
    if (!privateFolder(QFileInfo(path).absolutePath()))
        return Result::folderNotPrivate;
    const QByteArray bytes = QFile::encodeName(path);
    struct stat existing { };
    if (::lstat(bytes.constData(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode) || existing.st_uid != ::getuid() || answers(path))
            return Result::inUse;
        ::unlink(bytes.constData());
    }
    server.setSocketOptions(QLocalServer::NoOptions);
    // 0777 less 0177 leaves 0600 at bind. The mask belongs to the whole process, so it is restored
    // straight after, on failure too.
    const mode_t before = ::umask(0177);
    const bool ok = server.listen(path);
    ::umask(before);
    if (!ok)
        return Result::failed;
    ::chmod(bytes.constData(), 0600);
    return Result::listening;
}

} // namespace PrivateSocket
