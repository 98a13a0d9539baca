// A passkey's stored JSON lives in a login's field, which a shared or imported item can fill with
// anything: it reads to a passkey or to none, what reads is written back to the same passkey, and
// the key's public forms and signatures answer without failing whatever the key bytes are.
#include "bridge/commands/VaultPasskey.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<VaultPasskey> passkey = VaultPasskey::fromStored(text);
    if (!passkey)
        return 0;
    const QString stored = passkey->stored();
    if (!stored.isEmpty()) {
        const std::optional<VaultPasskey> again = VaultPasskey::fromStored(stored);
        if (!again || !(*again == *passkey))
            std::abort();
    }
    // A key that reads has its whole public forms and signs; one that doesn't gives neither.
    const bool reads = !passkey->publicKeySPKI().isEmpty();
    if (reads && passkey->publicKeyCOSE().size() != 77)
        std::abort();
    if (reads != passkey->assertion(QByteArray(32, '\x01')).has_value())
        std::abort();
    passkey->authenticatorData(true);
    return 0;
}
