/*
 * Draws random bytes from OpenSSL for buffers, secrets and digit strings. The other functions
 * provide the storage and leave the filling to fillRandom, so a failed draw ends the program
 * before a caller sees a result.
 */
#include "platform/crypto/Random.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <openssl/rand.h>

namespace Crypto {

void fillRandom(void* buffer, qsizetype count)
{
    auto* out = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        // RAND_bytes takes an int count, so larger requests go in steps.
        const int step = int(std::min<qsizetype>(count, std::numeric_limits<int>::max()));
        if (RAND_bytes(out, step) != 1) {
            std::fputs("crypto: the secure random source failed; stopping\n", stderr);
            std::abort();
        }
        out += step;
        count -= step;
    }
}

QByteArray randomBytes(qsizetype count)
{
    QByteArray bytes(count > 0 ? count : 0, Qt::Uninitialized);
    fillRandom(bytes.data(), bytes.size());
    return bytes;
}

SecretBytes randomSecret(qsizetype count)
{
    SecretBytes bytes(count);
    fillRandom(bytes.data(), bytes.size());
    return bytes;
}

QString randomDigits(qsizetype count)
{
    QString digits;
    while (digits.size() < count) {
        unsigned char byte = 0;
        fillRandom(&byte, 1);
        // Without this test 250 to 255 would make 0 to 5 likelier; 249 still gives 9.
        if (byte < 250)
            digits += QChar(u'0' + byte % 10);
    }
    return digits;
}

} // namespace Crypto
