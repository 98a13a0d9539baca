/*
 * Feeds a file to the hasher one buffer at a time; a failed open or read throws, so no digest of a
 * partly read file is returned.
 */
#include "trash/files/Hashing.h"

#include "platform/FileError.h"
#include "platform/crypto/Hash.h"

#include <QFile>

namespace Hashing {

QByteArray sha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(path, file.errorString());
    Crypto::Hasher hasher(Crypto::HashAlgorithm::sha256);
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(chunk.data(), chunk.size());
        if (read < 0)
            throw FileError(path, file.errorString());
        if (read == 0)
            break;
        // Only the bytes just read are hashed: the last chunk rarely fills the buffer.
        hasher.update(QByteArrayView(chunk.constData(), read));
    }
    return hasher.finish();
}

} // namespace Hashing
