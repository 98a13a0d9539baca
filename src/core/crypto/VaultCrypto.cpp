/*
 * Derives the account's keys, seals and opens small values, and builds the texts that people sign.
 * Sealing under a symmetric key yields Base64 of nonce, ciphertext and tag; the matching open
 * functions decode it and end in openInPlace, which decrypts over the ciphertext itself. Labels
 * get the version tag in front, except in the functions ending in "With", which take finished
 * associated data such as that of ItemLabels. What fails to open surfaces as
 * VaultError::damaged(), while sealing under a key of unsuitable length throws CryptoError.
 */
#include "core/crypto/VaultCrypto.h"

#include "core/VaultError.h"
#include "core/crypto/SecretKey.h"
#include "core/records/VaultText.h"
#include "platform/Codec.h"
#include "platform/crypto/Aead.h"
#include "platform/crypto/CryptoError.h"
#include "platform/crypto/Hpke.h"
#include "platform/crypto/Kdf.h"
#include "platform/crypto/Random.h"

#include <cstring>

namespace VaultCrypto {

namespace {

constexpr qsizetype nonceSize = Crypto::aeadNonceSize;
constexpr qsizetype tagSize = Crypto::aeadTagSize;

// "account" becomes "QV1 account". The result is authenticated or mixed into keys, so changing
// even the blank leaves existing values unopenable.
QByteArray labelled(const QString& label)
{
    return QByteArray(version) + ' ' + label.toUtf8();
}

// Vault keys are 256 bits, but openKey makes a key of whatever comes out, and other clients may
// seal an item under a 128- or 192-bit key: AES-GCM of the key's own size opens it. Any other
// length is no AES key, so nothing opens or seals with it.
std::optional<Crypto::AeadAlgorithm> aesFor(const SymmetricKey& key)
{
    switch (key.size()) {
    case 16:
        return Crypto::AeadAlgorithm::aes128Gcm;
    case 24:
        return Crypto::AeadAlgorithm::aes192Gcm;
    case 32:
        return Crypto::AeadAlgorithm::aes256Gcm;
    default:
        return std::nullopt;
    }
}

} // namespace

DerivedKeys derive(
    const QString& password, const SecretKey& secretKey, const QString& email, QByteArrayView salt, qint64 rounds)
{
    // Checked before the cast below, which would otherwise cut 4,294,967,297 down to a single
    // round.
    if (rounds < 1 || rounds > qint64(UINT32_MAX))
        throw VaultError::damaged();
    // NFKC gives "é" the same bytes whether it was typed as one character or as e with a combining
    // accent, so the same password works on every keyboard.
    QByteArray passwordBytes = password.normalized(QString::NormalizationForm_KC).toUtf8();
    const Crypto::SecretBytes stretched = Crypto::pbkdf2Sha256(passwordBytes, salt, std::uint32_t(rounds), 32);
    Crypto::wipe(passwordBytes);
    const Crypto::SecretBytes mixed
        = Crypto::hkdfSha256(secretKey.bytes(), VaultText::lowerCase(email).toUtf8(), labelled(QStringLiteral("secret key")), 32);
    // XOR of two 32-byte halves: the password alone or the Secret Key alone does not give the
    // master.
    Crypto::SecretBytes master(32);
    for (qsizetype i = 0; i < 32; ++i)
        master.data()[i] = stretched.data()[i] ^ mixed.data()[i];
    DerivedKeys keys;
    // Both results come from the same master and salt and differ only by info text, so the proof,
    // which the server holds, does not reveal the unlock key.
    keys.unlock = Crypto::hkdfSha256(master, salt, labelled(QStringLiteral("unlock")), 32);
    keys.proof = Codec::base64(Crypto::hkdfSha256(master, salt, labelled(QStringLiteral("proof")), 32).toByteArray());
    return keys;
}

QString seal(QByteArrayView plain, const SymmetricKey& key, const QString& label)
{
    const auto algorithm = aesFor(key);
    if (!algorithm)
        throw Crypto::CryptoError("seal: a key of " + std::to_string(key.size()) + " bytes is no AES key");
    // Left uninitialised because every part is overwritten: nonce first, then ciphertext, then
    // tag. A 32-byte key makes 12 + 32 + 16 = 60 bytes, or 80 Base64 characters.
    QByteArray box(nonceSize + plain.size() + tagSize, Qt::Uninitialized);
    // A new nonce for each call: GCM breaks down if one repeats under the same key. Sealing the
    // same value twice therefore gives different texts.
    Crypto::fillRandom(box.data(), nonceSize);
    Crypto::aeadSeal(*algorithm, key, QByteArrayView(box).first(nonceSize), labelled(label),
        plain.data(), plain.size(), box.data() + nonceSize, box.data() + nonceSize + plain.size());
    return Codec::base64(box);
}

namespace {

// Opens a decoded box (nonce, ciphertext, tag) where it lies; the plain bytes are left at
// box + nonceSize. Returns their length, or -1 (nothing unverified stays behind then).
qsizetype openInPlace(char* box, qsizetype size, const SymmetricKey& key, QByteArrayView associatedData)
{
    const auto algorithm = aesFor(key);
    // Exactly 28 bytes is still a valid box with an empty plaintext, which is why failure is -1
    // and not 0.
    if (!algorithm || size < nonceSize + tagSize)
        return -1;
    const qsizetype plainSize = size - nonceSize - tagSize;
    char* plain = box + nonceSize;
    // A thrown CryptoError and a tag that does not match end the same way, in -1, so callers have
    // one failure to handle.
    try {
        if (Crypto::aeadOpen(*algorithm, key, QByteArrayView(box, nonceSize), associatedData, plain, plainSize,
                plain + plainSize, plain))
            return plainSize;
    } catch (const Crypto::CryptoError&) {
    }
    return -1;
}

// Opens a decoded box in its own buffer: the plain bytes move to the front, no second buffer is made.
QByteArray openBox(std::optional<QByteArray> box, const SymmetricKey& key, QByteArrayView associatedData)
{
    if (!box)
        throw VaultError::damaged();
    const qsizetype length = openInPlace(box->data(), box->size(), key, associatedData);
    if (length < 0)
        throw VaultError::damaged();
    // Source and target lie only a nonce apart and usually overlap, so this has to be memmove, not
    // memcpy.
    std::memmove(box->data(), box->constData() + nonceSize, size_t(length));
    box->truncate(length);
    return std::move(*box);
}

SymmetricKey keyOf(QByteArray plain)
{
    // The key takes its own copy first; only then may the plain buffer be wiped.
    SymmetricKey opened(plain);
    Crypto::wipe(plain);
    return opened;
}

} // namespace

QByteArray open(QStringView sealed, const SymmetricKey& key, const QString& label)
{
    return openBox(Codec::fromBase64(sealed), key, labelled(label));
}

QByteArray open(std::string_view sealed, const SymmetricKey& key, const QString& label)
{
    return openWith(sealed, key, labelled(label));
}

QByteArray openWith(std::string_view sealed, const SymmetricKey& key, QByteArrayView associatedData)
{
    return openBox(Codec::fromBase64(sealed), key, associatedData);
}

SymmetricKey openKeyWith(std::string_view sealed, const SymmetricKey& key, QByteArrayView associatedData)
{
    // A sealed key is small: it is opened on the stack and only the key itself is allocated.
    char box[nonceSize + 64 + tagSize];
    // The box is 12 + 64 + 16 = 92 bytes, and 92 / 3 * 4 in whole numbers is 120 characters, or at
    // most 90 decoded bytes, so what passes here fits. A sealed 256-bit key needs 80.
    if (sealed.size() > sizeof box / 3 * 4) // more than the buffer holds: the general path decides
        return keyOf(openWith(sealed, key, associatedData));
    // A negative size means the text did not decode; it must not reach openInPlace as a length.
    const qsizetype size = Codec::fromBase64(sealed, box, qsizetype(sizeof box));
    const qsizetype length = size < 0 ? -1 : openInPlace(box, size, key, associatedData);
    if (length < 0)
        throw VaultError::damaged();
    SymmetricKey opened(QByteArrayView(box + nonceSize, length));
    Crypto::wipe(box, qsizetype(sizeof box));
    return opened;
}

// Must yield the same bytes as labelled("item:" + idText(id)) and labelled("data:" + idText(id)),
// or values sealed through seal() would not open with these labels.
ItemLabels::ItemLabels(const QUuid& id)
{
    static constexpr char digits[] = "0123456789abcdef";
    char text[36];
    // Fills the digits from the right and keeps leading zeros: 0x2b with count 4 gives "002b".
    auto put = [&](int at, quint64 value, int count) {
        for (int i = count - 1; i >= 0; --i, value >>= 4)
            text[at + i] = digits[value & 15];
    };
    put(0, id.data1, 8);
    text[8] = '-';
    put(9, id.data2, 4);
    text[13] = '-';
    put(14, id.data3, 4);
    text[18] = '-';
    // The first two bytes of data4 form the fourth group, high byte first; the other six make the
    // last twelve digits.
    put(19, quint64(id.data4[0]) << 8 | id.data4[1], 4);
    text[23] = '-';
    quint64 node = 0;
    for (int i = 2; i < 8; ++i)
        node = node << 8 | id.data4[i];
    put(24, node, 12);
    // 9 characters and the 36 of the id fill the 45 exactly, with no terminating zero, so the
    // arrays are read only by their size.
    std::memcpy(m_key, "QV1 item:", 9);
    std::memcpy(m_key + 9, text, 36);
    std::memcpy(m_data, "QV1 data:", 9);
    std::memcpy(m_data + 9, text, 36);
}

QString sealKey(const SymmetricKey& keyToSeal, const SymmetricKey& key, const QString& label)
{
    return seal(keyToSeal, key, label);
}

SymmetricKey openKey(QStringView sealed, const SymmetricKey& key, const QString& label)
{
    return keyOf(open(sealed, key, label));
}

SymmetricKey openKey(std::string_view sealed, const SymmetricKey& key, const QString& label)
{
    return openKeyWith(sealed, key, labelled(label));
}

QByteArray randomBytes(qsizetype count)
{
    return Crypto::randomBytes(count);
}

SymmetricKey newKey()
{
    return Crypto::randomSecret(32);
}

QString sealTo(QByteArrayView recipientAgreeKey, QByteArrayView value, const QString& infoLabel)
{
    // The label goes in as HPKE info, so openFrom needs the same infoLabel to open the value.
    return Codec::base64(Crypto::Hpke::seal(recipientAgreeKey, labelled(infoLabel), {}, value));
}

QByteArray openFrom(QStringView sealed, const SymmetricKey& agreePrivateKey, const QString& infoLabel)
{
    const std::optional<QByteArray> bytes = Codec::fromBase64(sealed);
    // An encapsulated key alone carries no message: refused before any HPKE work.
    if (!bytes || bytes->size() <= Crypto::Hpke::encSize)
        throw VaultError::damaged();
    // HPKE can fail by throwing or by returning nothing; both leave this empty and end as damaged.
    std::optional<QByteArray> plain;
    try {
        plain = Crypto::Hpke::open(agreePrivateKey, labelled(infoLabel), {}, *bytes);
    } catch (const Crypto::CryptoError&) { }
    if (!plain)
        throw VaultError::damaged();
    return *plain;
}

QByteArray shareStatement(const QUuid& item, const QString& recipientId, const QString& sealed)
{
    // The signature covers these exact bytes. Ids are lower-cased so that signer and verifier
    // agree whatever case they hold, but the sealed text stays as it is, since case matters in
    // Base64.
    return (QStringLiteral("%1 share|").arg(QLatin1String(version)) + idText(item) + QLatin1Char('|')
        + recipientId.toLower() + QLatin1Char('|') + sealed)
        .toUtf8();
}

QByteArray trustStatement(const QString& ownerId, const QString& toId, const QString& sealed)
{
    // The word "trust" keeps this apart from a share statement, so a signature on one does not
    // verify for the other. The owner comes before the trusted person, and swapping them changes
    // what is signed.
    return (QStringLiteral("%1 trust|").arg(QLatin1String(version)) + ownerId.toLower() + QLatin1Char('|')
        + toId.toLower() + QLatin1Char('|') + sealed)
        .toUtf8();
}

QString idText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toLower();
}

} // namespace VaultCrypto
