#pragma once
// Authenticated encryption with associated data: AES-GCM and ChaCha20-Poly1305, with a 12-byte
// nonce and a 16-byte tag. Keys are 32 bytes but for AES-128-GCM (16) and AES-192-GCM (24), which
// serve only to open what other clients sealed under shorter keys.
#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace Crypto {

enum class AeadAlgorithm { aes256Gcm, chacha20Poly1305, aes128Gcm, aes192Gcm };

qsizetype aeadKeySizeOf(AeadAlgorithm algorithm);

inline constexpr qsizetype aeadKeySize = 32;
inline constexpr qsizetype aeadNonceSize = 12;
inline constexpr qsizetype aeadTagSize = 16;

// Buffer forms for large data: `out` receives `size` bytes and may be the same buffer as `in`
// (never a partly overlapping one). A wrong key or nonce size is a CryptoError.
void aeadSeal(AeadAlgorithm algorithm, QByteArrayView key, QByteArrayView nonce, QByteArrayView aad, const char* in,
    qsizetype size, char* out, char* tag);
// Returns false when the tag does not check out; `out` is wiped then, so unverified plaintext
// never stays behind.
bool aeadOpen(AeadAlgorithm algorithm, QByteArrayView key, QByteArrayView nonce, QByteArrayView aad, const char* in,
    qsizetype size, const char* tag, char* out);

// Every call overwrites its key once it ends. While an AeadBatch lives on a thread, the calls on
// that thread leave the last key in place for the next call to replace, and the batch overwrites
// it as it ends: for a run of thousands of small items, such as a listing, where overwriting each
// key cost a twentieth of opening the items. Batches nest; only the outermost one overwrites.
class AeadBatch {
public:
    AeadBatch();
    ~AeadBatch();
    AeadBatch(const AeadBatch&) = delete;
    AeadBatch& operator=(const AeadBatch&) = delete;
};

// Value forms: the result of sealing is the ciphertext followed by the tag.
QByteArray aeadSeal(
    AeadAlgorithm algorithm, QByteArrayView key, QByteArrayView nonce, QByteArrayView aad, QByteArrayView plain);
std::optional<QByteArray> aeadOpen(
    AeadAlgorithm algorithm, QByteArrayView key, QByteArrayView nonce, QByteArrayView aad, QByteArrayView cipherAndTag);

} // namespace Crypto
