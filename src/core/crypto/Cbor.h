#pragma once
// The small part of CBOR (RFC 8949) that WebAuthn's attestation object and COSE keys need:
// integers, byte strings, text strings and maps, always with definite lengths and the shortest
// head. No arrays, floats, tags or simple values; map pairs are written in the order given, neither
// sorted nor checked for repeated keys, because the formats that use this fix their own order.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

class CBOR {
public:
    enum class Kind { integer, bytes, text, map };
    using Pairs = std::vector<std::pair<CBOR, CBOR>>;

    static CBOR integer(std::int64_t value) { return CBOR(value); }
    static CBOR bytes(QByteArray value) { return CBOR(std::move(value)); }
    static CBOR text(QString value) { return CBOR(std::move(value)); }
    static CBOR map(Pairs pairs) { return CBOR(std::move(pairs)); }

    Kind kind() const { return Kind(m_value.index()); }
    QByteArray encoded() const;

    // The head of an item: major type (0 to 7) and its argument in the shortest form.
    static QByteArray head(std::uint8_t major, std::uint64_t argument);

private:
    explicit CBOR(std::int64_t value)
        : m_value(value)
    { }
    explicit CBOR(QByteArray value)
        : m_value(std::move(value))
    { }
    explicit CBOR(QString value)
        : m_value(std::move(value))
    { }
    explicit CBOR(Pairs pairs)
        : m_value(std::move(pairs))
    { }
    void encodeInto(QByteArray& out) const;

    std::variant<std::int64_t, QByteArray, QString, Pairs> m_value;
};
