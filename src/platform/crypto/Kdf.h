#pragma once
// Key derivation: HKDF with SHA-256 (RFC 5869) and PBKDF2 with HMAC-SHA-256 (RFC 8018).
#include "platform/crypto/SecretBytes.h"

#include <cstdint>

namespace Crypto {

// Extract then expand. An empty salt means HashLen zero bytes, as RFC 5869 says.
SecretBytes hkdfSha256(QByteArrayView ikm, QByteArrayView salt, QByteArrayView info, qsizetype length);
// The two halves on their own, for protocols that label each step (HPKE).
SecretBytes hkdfSha256Extract(QByteArrayView salt, QByteArrayView ikm);
SecretBytes hkdfSha256Expand(QByteArrayView prk, QByteArrayView info, qsizetype length);

// `iterations` must be at least 1 (CryptoError otherwise). No lower bound on the salt or the
// count is imposed here: the caller owns those choices and stored accounts must keep deriving.
SecretBytes pbkdf2Sha256(QByteArrayView password, QByteArrayView salt, std::uint32_t iterations, qsizetype length);

} // namespace Crypto
