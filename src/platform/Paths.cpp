#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace Paths {

bool makePrivateFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString dataFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString path = QDir(base).filePath(QStringLiteral("Quenor Rariv"));
    makePrivateFolder(path);
    return path;
}

QString privateTempFolder()
{
    const QString path = QDir(dataFolder()).filePath(QStringLiteral("tmp"));
    makePrivateFolder(path);
    return path;
}

} // namespace Paths
