#include "core/crypto/SecretKey.h"

#include "platform/crypto/Random.h"

#include <QChar>
#include <QList>

namespace {

constexpr int symbols = 26; // 130 bits: the key's 128 and two zero bits
constexpr char prefix[] = "QV1";

int position(char32_t c)
{
    for (int i = 0; i < 32; ++i)
        if (SecretKey::letters[i] == c)
            return i;
    return -1;
}

} // namespace

SecretKey SecretKey::make()
{
    return SecretKey(Crypto::randomSecret(size));
}

std::optional<SecretKey> SecretKey::fromBytes(QByteArrayView bytes)
{
    if (bytes.size() != size)
        return std::nullopt;
    return SecretKey(Crypto::SecretBytes(bytes));
}

QString SecretKey::text() const
{
    QString out = QString::fromLatin1(prefix);
    unsigned acc = 0;
    int bits = 0;
    int written = 0;
    auto put = [&](unsigned value) {
        if (written == 5 || written == 10 || written == 15 || written == 20 || written == 0)
            out += QLatin1Char('-');
        out += QChar(letters[value & 31]);
        ++written;
    };
    for (qsizetype i = 0; i < size; ++i) {
        acc = (acc << 8) | m_bytes.data()[i];
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            put(acc >> bits);
        }
    }
    // 128 = 25 * 5 + 3: the last symbol carries three key bits and two zero bits.
    put(acc << (5 - bits));
    return out;
}

std::optional<SecretKey> SecretKey::fromText(QStringView text)
{
    // Upper-case first, then keep letters and numbers in the Unicode sense only: other scripts'
    // letters and digits survive this step and are refused below rather than silently dropped.
    QList<char32_t> kept;
    for (char32_t c : text.toString().toUpper().toUcs4())
        if (QChar::isLetterOrNumber(c))
            kept.append(c);
    if (kept.size() >= 3 && kept[0] == U'Q' && kept[1] == U'V' && kept[2] == U'1')
        kept.remove(0, 3);
    if (kept.size() != symbols)
        return std::nullopt;
    Crypto::SecretBytes bytes(size);
    unsigned acc = 0;
    int bits = 0;
    qsizetype filled = 0;
    for (char32_t c : kept) {
        const int value = position(c);
        if (value < 0)
            return std::nullopt;
        acc = (acc << 5) | unsigned(value);
        bits += 5;
        if (bits >= 8 && filled < size) {
            bits -= 8;
            bytes.data()[filled++] = static_cast<unsigned char>(acc >> bits);
        }
    }
    // Two bits remain and must be zero, or two texts would name the same key.
    if (bits != 2 || (acc & 3) != 0)
        return std::nullopt;
    return SecretKey(std::move(bytes));
}
