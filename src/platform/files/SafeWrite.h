#pragma once
// Writing a whole file or nothing: the bytes go to a temporary file beside the destination, which
// is renamed over it only once every byte is in. A failure (or an exception from the writer)
// leaves the old file as it was and no temporary behind. Files that hold anything of the owner's
// are made owner-only (0600) before the first byte goes in, and the rename keeps that mode.
#include <QByteArrayView>
#include <QFileDevice>
#include <QIODevice>
#include <QString>
#include <functional>
#include <optional>

namespace SafeWrite {

// Why a write failed: the file error, which callers above turn into their own words, and Qt's
// text of it for logs.
struct Failure {
    QFileDevice::FileError error = QFileDevice::UnspecifiedError;
    QString text;
};

enum class Access {
    ownerOnly, // 0600 from the first byte on
    usual, // the mode of the file it replaces, or the umask's for a new one
};

// Fills the file through `fill`, which returns false when something it wrote did not go in. The
// failure, or none once the file is in place. `unbuffered` hands each write straight to the
// file, for a writer that streams large pieces itself.
std::optional<Failure> write(const QString& path, const std::function<bool(QIODevice&)>& fill,
    Access access = Access::ownerOnly, bool unbuffered = false);

std::optional<Failure> write(const QString& path, QByteArrayView data, Access access = Access::ownerOnly);

} // namespace SafeWrite
