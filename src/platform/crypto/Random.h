#pragma once
// The system's cryptographically secure random source (OpenSSL's DRBG, seeded by getrandom).
#include "platform/crypto/SecretBytes.h"

#include <QByteArray>
#include <QString>

namespace Crypto {

// A failure of the random source stops the program: going on with unfilled or predictable bytes
// would make keys, nonces and salts that look fine and are not.
void fillRandom(void* buffer, qsizetype count);
QByteArray randomBytes(qsizetype count);
SecretBytes randomSecret(qsizetype count);
// Decimal digits, each equally likely: bytes of 250 and above are drawn again, since 250 is the
// largest multiple of ten a byte holds.
QString randomDigits(qsizetype count);

} // namespace Crypto
