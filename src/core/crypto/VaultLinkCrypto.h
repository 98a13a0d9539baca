#pragma once
// The keys of a one-time link. Both come from the link's own 32-byte key (which lives only in the
// link, after "#") salted with the PIN, so that the server, which keeps only the proof, can check
// that someone holds the link and its PIN without ever being able to open the record.
#include "core/crypto/VaultCrypto.h"

#include <QString>

namespace VaultLinkCrypto {

struct Keys {
    VaultCrypto::SymmetricKey lock; // AES-256 key that seals the record
    QString proof; // Base64 of 32 bytes (44 characters), kept by the server
};

// HKDF-SHA256 over the link key with the PIN's UTF-8 bytes as salt; info "QV1 link" for the lock
// and "QV1 link proof" for the proof.
Keys keys(QByteArrayView linkKey, const QString& pin);

// The associated data of a link's sealed record, "QV1 link:" + id, as the label VaultCrypto::seal
// puts after its version tag.
inline QString sealLabel(const QString& id) { return QStringLiteral("link:") + id; }

} // namespace VaultLinkCrypto
