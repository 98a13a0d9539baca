// The quick-unlock records kept in the secret store (PIN and fingerprint), as any bytes: a record
// reads back or is refused, never a crash.
#include "app/unlock/PinLock.h"
#include "app/unlock/FingerprintUnlock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto pin = VaultPinLock::Sealed::fromJson(bytes))
        VaultPinLock::Sealed::fromJson(pin->toJson());
    if (const auto touch = FingerprintUnlock::Stored::fromJson(bytes))
        FingerprintUnlock::Stored::fromJson(touch->toJson());
    return 0;
}
