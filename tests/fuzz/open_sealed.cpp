// Sealed texts come from the server: whatever they hold, opening either gives bytes or fails with
// VaultError::damaged(), never anything else. The first byte picks sealing under a key or
// sealing to a person.
#include "core/VaultError.h"
#include "core/crypto/VaultCrypto.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const VaultCrypto::SymmetricKey key(QByteArray(32, '\x42'));
    if (size == 0)
        return 0;
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    try {
        if (data[0] & 1)
            VaultCrypto::openFrom(text, key, QStringLiteral("share:fuzz"));
        else
            VaultCrypto::open(text, key, QStringLiteral("data:fuzz"));
    } catch (const VaultError& error) {
        if (!(error == VaultError::damaged()))
            std::abort();
    }
    return 0;
}
