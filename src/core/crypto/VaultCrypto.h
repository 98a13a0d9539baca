#pragma once
// The vault's cryptography: key derivation, sealing small values under a symmetric key, the
// encrypted file format, and sealing to people. Every function is pure and may run on any thread;
// the slow ones (derive, lockFile, unlockFile) are meant for Qt's thread pool.
//
// Anything that does not open (bad Base64, a wrong key or label, a changed byte, a cut file) is
// VaultError::damaged(). Keys are SecretBytes, wiped when dropped.
#include "platform/crypto/SecretBytes.h"

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

class SecretKey;

namespace VaultCrypto {

using SymmetricKey = Crypto::SecretBytes;

// Version tag: it starts every sealing label, HKDF and HPKE info text, file piece label, share
// statement and the Secret Key's text form.
inline constexpr char version[] = "QV1";
inline constexpr std::uint32_t defaultRounds = 650000;
// Plain bytes per piece of an encrypted file.
inline constexpr qint64 chunkSize = 4194304;
inline constexpr char fileMagic[] = "QVF1";
// What an AES-GCM box adds to its plaintext: a 12-byte nonce and a 16-byte tag.
inline constexpr qint64 pieceOverhead = 28;

// --- Key derivation ---

struct DerivedKeys {
    SymmetricKey unlock; // opens the account key; never leaves this machine
    QString proof; // Base64 of 32 bytes (44 characters), which the server stores and compares
    bool operator==(const DerivedKeys&) const = default;
};

// PBKDF2-HMAC-SHA-256 over the NFKC password, mixed with HKDF of the Secret Key salted by the
// e-mail under the Unicode default lower-case mapping (VaultText::lowerCase). The e-mail is not trimmed here; that is the caller's job. `rounds` comes
// from the server at sign-in: outside 1 to 4,294,967,295 it is refused with
// VaultError::damaged() before any key is made.
DerivedKeys derive(
    const QString& password, const SecretKey& secretKey, const QString& email, QByteArrayView salt, qint64 rounds);

// --- Sealing small values ---

// AES-GCM under `key` (AES-256 for the vault's own keys; a 16- or 24-byte key that another client
// sealed an item under uses AES-128 or AES-192, any other length fails) with the associated data "QV1 " + label; the result is Base64 of
// nonce, ciphertext and tag. The label binds the value to its place ("data:" + item id, ...):
// copied anywhere else it does not open.
QString seal(QByteArrayView plain, const SymmetricKey& key, const QString& label);
QByteArray open(QStringView sealed, const SymmetricKey& key, const QString& label);
QString sealKey(const SymmetricKey& keyToSeal, const SymmetricKey& key, const QString& label);
// A key of whatever length comes out (a 16-byte value gives a 128-bit key).
SymmetricKey openKey(QStringView sealed, const SymmetricKey& key, const QString& label);
// The same for a sealed text as the server's JSON holds it (UTF-8), with no conversion to QString.
QByteArray open(std::string_view sealed, const SymmetricKey& key, const QString& label);
SymmetricKey openKey(std::string_view sealed, const SymmetricKey& key, const QString& label);

// The associated data of an item's two seals, "QV1 item:" + id (its key) and "QV1 data:" + id
// (its record), made without allocating: a listing opens thousands of items at once.
class ItemLabels {
public:
    explicit ItemLabels(const QUuid& id);
    QByteArrayView key() const { return {m_key, qsizetype(sizeof m_key)}; }
    QByteArrayView data() const { return {m_data, qsizetype(sizeof m_data)}; }

private:
    char m_key[45];
    char m_data[45];
};
// open and openKey with the associated data already made (ItemLabels): one buffer for the
// record, none beyond the key's own for a key.
QByteArray openWith(std::string_view sealed, const SymmetricKey& key, QByteArrayView associatedData);
SymmetricKey openKeyWith(std::string_view sealed, const SymmetricKey& key, QByteArrayView associatedData);

QByteArray randomBytes(qsizetype count);
// A fresh 256-bit key (account, space and item keys).
SymmetricKey newKey();

// --- Encrypted files ("QVF1") ---

// Called once per piece with the fraction done (0 to 1).
using Progress = std::function<void(double)>;

// Encrypts `source` into `destination` in pieces of chunkSize, each bound to the file's id, its
// index and whether it is the last. A source that changes size while it is read fails with a
// FileError; file-system failures are FileError too. On any failure no destination is left
// behind and an existing one is kept as it was.
void lockFile(const QString& source, const QString& destination, const QUuid& id, const SymmetricKey& key,
    const Progress& progress = {});
// The reverse. A wrong magic, a cut, extended, reordered or changed file, another file's id or a
// wrong key fail with VaultError::damaged(); a source that cannot be opened fails with FileError.
// No partial plain file ever remains; the plain file is created readable by its owner only.
void unlockFile(const QString& source, const QString& destination, const QUuid& id, const SymmetricKey& key,
    const Progress& progress = {});
qint64 lockedSize(qint64 plainSize);
// "QV1 file:" + id + ":" + index + ":" + (1 for the last piece, else 0).
QByteArray pieceLabel(const QUuid& id, qint64 index, bool last);

// --- Sealing to people ---

// HPKE base mode, DHKEM(X25519, HKDF-SHA256), HKDF-SHA256, ChaCha20-Poly1305.
struct ShareSuite {
    std::uint16_t kem;
    std::uint16_t kdf;
    std::uint16_t aead;
    bool operator==(const ShareSuite&) const = default;
};
inline constexpr ShareSuite shareSuite {0x0020, 0x0001, 0x0003};

// Seals `value` to a person's X25519 key-agreement public key, with the info text "QV1 " + label.
// The result is Base64 of the 32-byte encapsulated key and the ciphertext. A malformed or
// low-order public key throws Crypto::CryptoError.
QString sealTo(QByteArrayView recipientAgreeKey, QByteArrayView value, const QString& infoLabel);
QByteArray openFrom(QStringView sealed, const SymmetricKey& agreePrivateKey, const QString& infoLabel);

// What the sender of a share signs with Ed25519: "QV1 share|" + item id + "|" + lower-cased
// recipient id + "|" + the sealed-to text, as UTF-8.
QByteArray shareStatement(const QUuid& item, const QString& recipientId, const QString& sealed);
// What an owner signs when trusting someone with the vault: "QV1 trust|" + lower-cased owner id +
// "|" + lower-cased trusted id + "|" + the sealed account key, as UTF-8.
QByteArray trustStatement(const QString& ownerId, const QString& toId, const QString& sealed);

// --- Sealing to a key held in this computer's hardware ---

// How a quick unlock makes its box key from the agreed secret (HKDF-SHA256 salt and info) and
// labels its box (the associated data).
struct HardwareLock {
    QByteArray salt;
    QByteArray info;
    QByteArray label;
};
struct HardwareSealed {
    QByteArray once; // the one-time P-256 public key, raw: X then Y, 32 bytes each, big-endian
    QByteArray box; // AES-256-GCM: 12-byte nonce, ciphertext, 16-byte tag
    bool operator==(const HardwareSealed&) const = default;
};
// Seals `plain` so that only the hardware key whose public key (a 65-byte uncompressed P-256
// point) is given opens it. A public key off the curve throws Crypto::CryptoError.
HardwareSealed sealToHardware(QByteArrayView plain, const QByteArray& hardwarePublic, const HardwareLock& lock);
// The hardware key's agreement with a P-256 public key (65-byte uncompressed point); it may throw,
// and its exceptions pass through openFromHardware.
using HardwareAgree = std::function<Crypto::SecretBytes(const QByteArray& publicKey)>;
// The plain bytes, or nullopt when the record is malformed or the box does not open.
std::optional<QByteArray> openFromHardware(
    const HardwareSealed& sealed, const HardwareLock& lock, const HardwareAgree& agree);

// Ids in labels and statements: lower case with hyphens, no braces.
QString idText(const QUuid& id);

} // namespace VaultCrypto
