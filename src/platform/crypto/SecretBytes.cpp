/*
 * Keeps secret bytes in a heap buffer that is cleansed before it is freed. Copies fill a fresh
 * buffer, moves hand the buffer over and leave the source empty, and copy assignment ends in the
 * move assignment, which wipes the old contents first.
 */
#include "platform/crypto/SecretBytes.h"

#include <cstring>
#include <openssl/crypto.h>

namespace Crypto {

// A zero or negative size allocates nothing, so data() is then null.
SecretBytes::SecretBytes(qsizetype size)
    : m_data(size > 0 ? std::make_unique<unsigned char[]>(size_t(size)) : nullptr)
    , m_size(size > 0 ? size : 0)
{ }

SecretBytes::SecretBytes(QByteArrayView bytes)
    : SecretBytes(bytes.size())
{
    if (m_size > 0)
        std::memcpy(m_data.get(), bytes.data(), size_t(m_size));
}

SecretBytes::SecretBytes(const SecretBytes& other)
    : SecretBytes(other.view())
{ }

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : m_data(std::move(other.m_data))
    , m_size(other.m_size)
{
    // The source's pointer is null by now; a size left behind would make its view() span bytes it
    // no longer has.
    other.m_size = 0;
}

SecretBytes& SecretBytes::operator=(const SecretBytes& other)
{
    // The copy is complete before the old contents are wiped, so a failed allocation leaves this
    // value as it was.
    if (this != &other)
        *this = SecretBytes(other);
    return *this;
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept
{
    if (this != &other) {
        wipe();
        m_data = std::move(other.m_data);
        m_size = other.m_size;
        other.m_size = 0;
    }
    return *this;
}

SecretBytes::~SecretBytes()
{
    wipe();
}

void SecretBytes::wipe()
{
    if (m_data)
        OPENSSL_cleanse(m_data.get(), size_t(m_size));
    m_data.reset();
    m_size = 0;
}

bool SecretBytes::operator==(const SecretBytes& other) const
{
    return equalConstantTime(view(), other.view());
}

void wipe(void* data, qsizetype size)
{
    if (data && size > 0)
        OPENSSL_cleanse(data, size_t(size));
}

void wipe(QByteArray& bytes)
{
    // Detach first: wiping a shared buffer would clear another holder's copy, and data() on a
    // shared array makes a fresh copy anyway, leaving the original untouched.
    if (!bytes.isEmpty() && !bytes.isDetached())
        bytes = QByteArray();
    else
        wipe(bytes.data(), bytes.size());
    bytes.clear();
}

bool equalConstantTime(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    // Two empty views are equal without reading their pointers, which may be null.
    return a.isEmpty() || CRYPTO_memcmp(a.data(), b.data(), size_t(a.size())) == 0;
}

} // namespace Crypto
