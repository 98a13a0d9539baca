#include "SafeWrite.h"

#include <QSaveFile>

namespace SafeWrite {

std::optional<QString> write(
    const QString& path, const std::function<bool(QIODevice&)>& fill, Access access, bool unbuffered)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(unbuffered ? QIODevice::WriteOnly | QIODevice::Unbuffered : QIODevice::WriteOnly))
        return file.errorString();
    // Opening copies the old file's mode onto the temporary one; a private file narrows it at once.
    if (access == Access::ownerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!fill(file)) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

std::optional<QString> write(const QString& path, QByteArrayView data, Access access)
{
    return write(
        path, [data](QIODevice& out) { return out.write(data.data(), data.size()) == data.size(); }, access);
}

} // namespace SafeWrite
