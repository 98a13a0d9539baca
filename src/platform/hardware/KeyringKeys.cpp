/*
 * Keeps the private scalars of P-256 keys in a kernel keyring and hands out just the name each is
 * filed under. Making a key stores the scalar under a random name; rebuilding checks the name,
 * searches the keyring for it and reads the scalar back into process memory, where the agreement
 * is computed. Forgetting uses the same lookup and invalidates the entry.
 */
#include "platform/hardware/KeyringKeys.h"

#include "platform/Codec.h"
#include "platform/crypto/Keys.h"
#include "platform/crypto/Random.h"

#include <cstdlib>
#include <keyutils.h>

namespace KeyringSide {

// Every key we add is named so, with 16 random bytes in hex after it.
const QByteArray namePrefix = QByteArrayLiteral("quenor-rariv:");
constexpr qsizetype nameBytes = 16;

// Accepts exactly the form make() writes: the 13-character prefix and 32 lower-case hex digits, 45
// in all. The rest is refused before a search, so the data cannot name a key without this prefix,
// and no embedded NUL can cut the C string short.
std::optional<QByteArray> keyName(const QByteArray& data)
{
    if (!data.startsWith(namePrefix) || data.size() != namePrefix.size() + 2 * nameBytes)
        return std::nullopt;
    for (const char c : QByteArrayView(data).sliced(namePrefix.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return std::nullopt;
    return data;
}

// Holds the scalar itself, so it keeps agreeing after the keyring entry expires or is forgotten.
class KeyringKey : public HardwareKey {
public:
    explicit KeyringKey(Crypto::SecretBytes scalar)
        : m_scalar(std::move(scalar))
    { }

    Crypto::SecretBytes agree(const QByteArray& peerPublicKey) override
    {
        auto shared = Crypto::P256::agree(m_scalar.view(), peerPublicKey);
        if (!shared)
            throw HardwareKeyError("the peer key is not a P-256 point");
        return std::move(*shared);
    }

private:
    Crypto::SecretBytes m_scalar;
};

} // namespace KeyringSide

KeyringKeys::KeyringKeys(std::int32_t ring, unsigned timeoutSeconds)
    : m_ring(ring)
    , m_timeout(timeoutSeconds)
{ }

std::int32_t KeyringKeys::defaultKeyring()
{
    if (qEnvironmentVariable("RARIV_KEYRING") == QLatin1String("session"))
        return KEY_SPEC_SESSION_KEYRING;
    return KEY_SPEC_USER_KEYRING;
}

bool KeyringKeys::isAvailable() const
{
    using namespace KeyringSide;
    // Some sandboxes refuse the keyring calls altogether.
    return keyctl_get_keyring_ID(m_ring, 0) >= 0;
}

HardwareKeys::Made KeyringKeys::make()
{
    using namespace KeyringSide;
    const Crypto::KeyPair pair = Crypto::P256::generate();
    const QByteArray name = namePrefix + Codec::hex(Crypto::randomBytes(nameBytes)).toLatin1();
    const QByteArrayView scalar = pair.privateKey.view();
    // add_key updates an entry of the same type and name instead of adding one; the random name
    // keeps new keys apart.
    const key_serial_t key = add_key("user", name.constData(), scalar.data(), size_t(scalar.size()), m_ring);
    if (key < 0)
        throw HardwareKeyError("the kernel's keyring refused the key");
    // This user's processes may find and read it; nobody else may even see it.
    keyctl_setperm(key, KEY_POS_ALL | KEY_USR_VIEW | KEY_USR_READ | KEY_USR_SEARCH);
    if (m_timeout > 0)
        keyctl_set_timeout(key, m_timeout);
    return {name, pair.publicKey};
}

std::unique_ptr<HardwareKey> KeyringKeys::rebuild(const QByteArray& data)
{
    using namespace KeyringSide;
    const std::optional<QByteArray> name = keyName(data);
    if (!name)
        throw HardwareKeyError("the key data does not name a key of the keyring");
    const long key = keyctl_search(m_ring, "user", name->constData(), 0);
    if (key < 0)
        throw HardwareKeyError("the key is no longer in the keyring");
    void* buffer = nullptr;
    const long size = keyctl_read_alloc(key_serial_t(key), &buffer);
    if (size < 0 || !buffer)
        throw HardwareKeyError("the keyring would not give the key back");
    Crypto::SecretBytes scalar(QByteArrayView(static_cast<const char*>(buffer), size));
    // keyctl_read_alloc leaves the buffer to the caller to free; the wipe comes first so the
    // scalar does not linger in freed heap memory.
    Crypto::wipe(buffer, size);
    free(buffer);
    if (scalar.size() != Crypto::P256::privateKeySize)
        throw HardwareKeyError("the keyring holds a damaged key");
    // Starts the timeout over at each rebuild: with 600 seconds, a key made at 0 and rebuilt at
    // 500 lasts until 1100.
    if (m_timeout > 0)
        keyctl_set_timeout(key_serial_t(key), m_timeout);
    return std::make_unique<KeyringKey>(std::move(scalar));
}

void KeyringKeys::forget(const QByteArray& data)
{
    using namespace KeyringSide;
    // Data that is not in our name format is ignored here, where rebuild() throws.
    const std::optional<QByteArray> name = keyName(data);
    if (!name)
        return;
    const long key = keyctl_search(m_ring, "user", name->constData(), 0);
    if (key >= 0)
        keyctl_invalidate(key_serial_t(key));
}
