/*
 * Draws random bytes, drops those that would skew the choice, and maps the rest to characters
 * grouped by dashes. The plain make() passes systemRandom to the other, which loops until 18
 * characters are drawn.
 */
#include "app/session/PasswordMaker.h"

#include <openssl/rand.h>
#include <stdexcept>

namespace PasswordMaker {

namespace {

// 256 / 55 is 4 in whole numbers, so bytes 0 to 219 give each character exactly four values.
constexpr int usableBelow = (256 / alphabetSize) * alphabetSize; // 220

QByteArray systemRandom(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        throw std::runtime_error("the system's secure random source failed");
    return bytes;
}

} // namespace

QString make()
{
    return make(systemRandom);
}

QString make(const RandomBytes& random)
{
    constexpr int length = groups * groupLength;
    QString password;
    password.reserve(length + groups - 1);
    int drawn = 0;
    while (drawn < length) {
        // Ask for what is still missing; about one byte in seven is dropped, so a second round is
        // usually small.
        const QByteArray bytes = random(length - drawn);
        // Without this an empty answer would keep the loop running for ever.
        if (bytes.isEmpty())
            throw std::runtime_error("the random source gave no bytes");
        for (const char b : bytes) {
            // Where char is signed, byte 200 would otherwise read as -56 and give a negative
            // index.
            const int value = static_cast<unsigned char>(b);
            // The second test ignores surplus bytes from a source that gives more than asked.
            if (value >= usableBelow || drawn == length)
                continue;
            // Puts a dash before the 7th and 13th characters, so none stands at either end.
            if (drawn > 0 && drawn % groupLength == 0)
                password += QLatin1Char('-');
            password += QChar(alphabet[value % alphabetSize]);
            ++drawn;
        }
    }
    return password;
}

} // namespace PasswordMaker
