// A desktop file as any bytes, read the way the signature policy reads a caller's program: the
// program it names is found or not, and a handler of our scheme is looked up among such files,
// never a crash. The files live in memory-backed /dev/shm so runs stay fast.
#include "platform/apps/AppHandlers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir(QStringLiteral("/dev/shm/rariv-fuzz-XXXXXX"));
    static const bool made = QDir(dir.path()).mkpath(QStringLiteral("applications"));
    const QString path = dir.filePath(QStringLiteral("applications/caller.desktop"));
    {
        QFile file(path);
        if (!made || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    XdgAppHandlers::Dirs dirs;
    dirs.config = {dir.path()};
    dirs.data = {dir.path()};
    dirs.path = {dir.path()};
    const XdgAppHandlers handlers(dirs);
    handlers.programOf(path);
    handlers.handlerFor(QStringLiteral("quenor-vault"));
    return 0;
}
