#pragma once
// The account's Secret Key: 128 random bits made at registration and never sent to the server.
// Its text form ("QV1-" and 26 characters in groups of 5, 5, 5, 5 and 6) is what the person
// keeps on the Emergency Kit and types at sign-in.
#include "platform/crypto/SecretBytes.h"

#include <QString>
#include <optional>

class SecretKey {
public:
    static constexpr qsizetype size = 16;
    // The 32 symbols of the text form: A to Z without I and O, then 2 to 9, so that no symbol
    // looks like another.
    static constexpr char16_t letters[] = u"ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

    static SecretKey make();
    // Only a 16-byte value is a key; anything else (a damaged store) is refused here, so `text`
    // never sees it.
    static std::optional<SecretKey> fromBytes(QByteArrayView bytes);
    // Forgives case, spaces, hyphens and other punctuation, and a missing "QV1" prefix; refuses
    // look-alikes (0, 1, I, O), other letters and digits, and a wrong count of symbols.
    static std::optional<SecretKey> fromText(QStringView text);

    QString text() const;
    const Crypto::SecretBytes& bytes() const { return m_bytes; }

    bool operator==(const SecretKey& other) const { return m_bytes == other.m_bytes; }

private:
    explicit SecretKey(Crypto::SecretBytes bytes)
        : m_bytes(std::move(bytes))
    { }

    Crypto::SecretBytes m_bytes;
};
