// A locked file from the server either unlocks or fails with VaultError::damaged(), leaving no
// plain file behind.
#include "core/VaultCrypto.h"
#include "core/VaultError.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const VaultCrypto::SymmetricKey key(QByteArray(32, '\x42'));
    static const QUuid id = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-000000000001"));
    static QTemporaryDir dir;
    const QString locked = dir.filePath(QStringLiteral("in.locked"));
    const QString plain = dir.filePath(QStringLiteral("out.plain"));
    {
        QFile file(locked);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    try {
        VaultCrypto::unlockFile(locked, plain, id, key);
        QFile::remove(plain);
    } catch (const VaultError& error) {
        if (!(error == VaultError::damaged()) || QFile::exists(plain))
            std::abort();
    }
    return 0;
}
