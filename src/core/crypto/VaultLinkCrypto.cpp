/*
 * Derives both keys of a link from one input pair, kept apart only by the info text.
 */
#include "core/crypto/VaultLinkCrypto.h"

#include "platform/Codec.h"
#include "platform/crypto/Kdf.h"

namespace VaultLinkCrypto {

Keys keys(QByteArrayView linkKey, const QString& pin)
{
    QByteArray salt = pin.toUtf8();
    const QByteArray info = QByteArray(VaultCrypto::version) + " link";
    Keys out;
    out.lock = Crypto::hkdfSha256(linkKey, salt, info, 32);
    const Crypto::SecretBytes proofKey = Crypto::hkdfSha256(linkKey, salt, info + " proof", 32);
    out.proof = Codec::base64(proofKey.toByteArray());
    // The salt is the PIN in plain bytes, so it is wiped after its last use.
    Crypto::wipe(salt);
    return out;
}

} // namespace VaultLinkCrypto
