// Stored drive sign-ins as a damaged or hostile keyring item may hold them: reading never crashes,
// and whatever reads back writes out to the same sign-in under the same key.
#include "core/drives/DriveSignIn.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<DriveSignIn> signIn = DriveSignIn::read(bytes);
    if (!signIn)
        return 0;
    const std::optional<DriveSignIn> again = DriveSignIn::read(signIn->json());
    if (!again || !(*again == *signIn) || again->key() != signIn->key())
        std::abort();
    if (!signIn->key().startsWith(rawValue(signIn->provider) + QLatin1Char('.')))
        std::abort();
    return 0;
}
