#include "SafeWrite.h"

#include <QSaveFile>

namespace SafeWrite {

namespace {
Failure failure(const QFileDevice& file)
{
    // A writer that gave up without a device error still failed.
    const QFileDevice::FileError error = file.error() == QFileDevice::NoError ? QFileDevice::UnspecifiedError : file.error();
    return {error, file.errorString()};
}
} // namespace

std::optional<Failure> write(
    const QString& path, const std::function<bool(QIODevice&)>& fill, Access access, bool unbuffered)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(unbuffered ? QIODevice::WriteOnly | QIODevice::Unbuffered : QIODevice::WriteOnly))
        return failure(file);
    // Opening copies the old file's mode onto the temporary one; a private file narrows it at once.
    if (access == Access::ownerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        Failure error = failure(file);
        file.cancelWriting();
        return error;
    }
    if (!fill(file)) {
        Failure error = failure(file);
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return failure(file);
    return std::nullopt;
}

std::optional<Failure> write(const QString& path, QByteArrayView data, Access access)
{
    return write(
        path, [data](QIODevice& out) { return out.write(data.data(), data.size()) == data.size(); }, access);
}

} // namespace SafeWrite
