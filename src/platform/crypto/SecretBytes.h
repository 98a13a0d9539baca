#pragma once
// Bytes that hold a key or an intermediate secret. Unlike QByteArray (implicitly shared, copied
// on write, never wiped) every copy owns its own buffer and clears it when dropped, so a secret
// lives only as long as the values that hold it.
#include <QByteArray>
#include <QByteArrayView>
#include <memory>

namespace Crypto {

class SecretBytes {
public:
    SecretBytes() = default;
    // `size` zero bytes, to be filled in place.
    explicit SecretBytes(qsizetype size);
    // A copy of `bytes`; the caller stays responsible for wiping its own buffer.
    explicit SecretBytes(QByteArrayView bytes);
    SecretBytes(const SecretBytes& other);
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(const SecretBytes& other);
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    ~SecretBytes();

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    unsigned char* data() { return m_data.get(); }
    const unsigned char* data() const { return m_data.get(); }
    char* chars() { return reinterpret_cast<char*>(m_data.get()); }
    QByteArrayView view() const { return {reinterpret_cast<const char*>(m_data.get()), m_size}; }
    operator QByteArrayView() const { return view(); }

    // A plain copy, for the few places that must hand the bytes on (a sealed value, a store).
    // It is not wiped: keep it short-lived.
    QByteArray toByteArray() const { return view().toByteArray(); }

    // Constant time in the contents; sizes are not secret.
    bool operator==(const SecretBytes& other) const;

private:
    void wipe();

    std::unique_ptr<unsigned char[]> m_data;
    qsizetype m_size = 0;
};

// Wipes a plain buffer that held a secret (OPENSSL_cleanse, which the compiler cannot drop).
void wipe(void* data, qsizetype size);
void wipe(QByteArray& bytes);

// Compares in time that depends only on the lengths.
bool equalConstantTime(QByteArrayView a, QByteArrayView b);

} // namespace Crypto
