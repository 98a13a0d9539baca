#include "import/files/ExportFile.h"

#include <QFile>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ExportFile {

namespace {

void overwrite(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid()
        || st.st_size <= 0)
        return;
    static const char zeros[64 * 1024] = {};
    off_t left = st.st_size;
    off_t at = 0;
    while (left > 0) {
        const ssize_t wrote = ::pwrite(fd, zeros, size_t(std::min<off_t>(left, sizeof zeros)), at);
        if (wrote <= 0)
            return; // ignored: the file is removed all the same
        left -= wrote;
        at += wrote;
    }
    ::fsync(fd);
}

} // namespace

bool erase(const QString& path)
{
    const QByteArray local = QFile::encodeName(path);
    // Non-blocking, so that a pipe put in the file's place cannot hold the application up.
    const int fd = ::open(local.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0) {
        overwrite(fd);
        ::close(fd);
    }
    return ::unlink(local.constData()) == 0;
}

} // namespace ExportFile
