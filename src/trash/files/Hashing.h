#pragma once
// SHA-256 of a file read in 1 MiB chunks, so memory stays flat whatever the file's size.
#include <QByteArray>
#include <QString>

namespace Hashing {

// The 32-byte digest. Throws FileError when the file can't be opened or read.
QByteArray sha256(const QString& path);

} // namespace Hashing
