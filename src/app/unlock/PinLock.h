#pragma once
// The pure model behind unlocking with a 6-digit PIN: which PINs may be chosen, sealing the vault
// password so that only the right PIN together with this computer's hardware-held key opens it,
// and counting wrong PINs until the record is used up. It keeps no state and touches neither the
// secret store nor the hardware: PinUnlock owns the record and the key.
#include "core/crypto/VaultCrypto.h"
#include "platform/crypto/SecretBytes.h"

#include <QByteArray>
#include <QString>
#include <exception>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace VaultPinLock {

// Wrong PINs after which the record is gone.
inline constexpr qint64 maxTries = 5;

struct Sealed {
    QByteArray chipKey; // the hardware key's opaque data, useless away from this computer
    QByteArray once; // the one-time P-256 public key, raw: X then Y, 32 bytes each, big-endian
    QByteArray sealed; // AES-256-GCM: 12-byte nonce, ciphertext, 16-byte tag
    qint64 wrongTries = 0;
    double passwordAt = 0; // seconds since 2001-01-01 UTC: when the password was last typed

    bool operator==(const Sealed&) const = default;

    // {"chipKey", "once", "sealed": standard Base64; "wrongTries": integer; "passwordAt": number}.
    QByteArray toJson() const;
    // All five keys with those types; nullopt for anything else.
    static std::optional<Sealed> fromJson(const QByteArray& json);
};

class Problem : public std::exception {
public:
    enum class Case { wrong, notSixDigits, tooEasy, gone };

    static Problem wrong(qint64 triesLeft) { return Problem(Case::wrong, triesLeft); }
    static Problem notSixDigits() { return Problem(Case::notSixDigits, 0); }
    static Problem tooEasy() { return Problem(Case::tooEasy, 0); }
    static Problem gone() { return Problem(Case::gone, 0); }

    Case kind() const { return m_case; }
    qint64 triesLeft() const { return m_triesLeft; }
    // The text for the person, in the interface's language, made each time it is asked for.
    QString description() const;
    const char* what() const noexcept override;

    bool operator==(const Problem& other) const { return m_case == other.m_case && m_triesLeft == other.m_triesLeft; }

private:
    Problem(Case c, qint64 triesLeft)
        : m_case(c)
        , m_triesLeft(triesLeft)
    { }
    Case m_case;
    qint64 m_triesLeft;
    mutable std::string m_what;
};

// The problem that forbids choosing this PIN, or nullopt.
std::optional<Problem> check(const QString& pin);

// The associated data of the box: "QV1 pin:" and the lower-cased e-mail.
QByteArray label(const QString& email);

// Seals the password for the hardware key whose public key (65-byte uncompressed P-256 point) is
// given. Throws the PIN's Problem before any cryptography, or CryptoError.
Sealed seal(const QString& password, const QString& pin, const QString& email, const QByteArray& chipKey,
    const QByteArray& chipPublic, double now);

// The hardware key's agreement with a P-256 public key (65-byte uncompressed point); throws when the
// hardware refuses.
using Agree = VaultCrypto::HardwareAgree;

struct Opened {
    std::optional<QString> password;
    std::optional<Sealed> record; // what to store back; nullopt: the record is finished
    std::optional<Problem> problem;
};

// Never throws: a wrong PIN, another e-mail, a damaged record and a refusing `agree` all count as
// one wrong try.
Opened open(const Sealed& record, const QString& pin, const QString& email, const Agree& agree);

// The bytes under `key` of a stored record: standard Base64 text, strictly read; nullopt otherwise.
std::optional<QByteArray> base64Field(const nlohmann::ordered_json& object, const char* key);

} // namespace VaultPinLock
