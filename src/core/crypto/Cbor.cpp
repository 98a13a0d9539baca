/*
 * Writes a CBOR value as bytes in one recursive walk, where every item, nested map pairs included,
 * is appended to the same buffer behind a head() holding its type and its value, length or pair
 * count.
 */
#include "core/crypto/Cbor.h"

QByteArray CBOR::head(std::uint8_t major, std::uint64_t n)
{
    // The type fills the top three bits: major 2 with n = 32 gives 0x40 | 24 = 0x58, then the byte
    // 0x20.
    const char m = char((major & 7) << 5);
    QByteArray out;
    auto bigEndian = [&](int count) {
        for (int i = count - 1; i >= 0; --i)
            out.append(char((n >> (8 * i)) & 0xFF));
    };
    if (n <= 23) {
        out.append(char(m | char(n)));
    } else if (n <= 0xFF) {
        out.append(char(m | 24));
        bigEndian(1);
    } else if (n <= 0xFFFF) {
        out.append(char(m | 25));
        bigEndian(2);
    } else if (n <= 0xFFFFFFFFull) {
        out.append(char(m | 26));
        bigEndian(4);
    } else {
        out.append(char(m | 27));
        bigEndian(8);
    }
    return out;
}

QByteArray CBOR::encoded() const
{
    QByteArray out;
    encodeInto(out);
    return out;
}

void CBOR::encodeInto(QByteArray& out) const
{
    switch (kind()) {
    case Kind::integer: {
        // A negative number is stored as -1 - n: -7 goes out as head(1, 6), the single byte 0x26.
        const std::int64_t n = std::get<std::int64_t>(m_value);
        // -1 - n never overflows for a negative int64.
        out += n >= 0 ? head(0, std::uint64_t(n)) : head(1, std::uint64_t(-1 - n));
        return;
    }
    case Kind::bytes: {
        const QByteArray& bytes = std::get<QByteArray>(m_value);
        out += head(2, std::uint64_t(bytes.size()));
        out += bytes;
        return;
    }
    case Kind::text: {
        // The head must count UTF-8 bytes, not QString's UTF-16 units: "é" is one unit but two
        // bytes.
        const QByteArray utf8 = std::get<QString>(m_value).toUtf8();
        out += head(3, std::uint64_t(utf8.size()));
        out += utf8;
        return;
    }
    case Kind::map: {
        const Pairs& pairs = std::get<Pairs>(m_value);
        out += head(5, std::uint64_t(pairs.size()));
        for (const auto& [key, value] : pairs) {
            key.encodeInto(out);
            value.encodeInto(out);
        }
        return;
    }
    }
}
