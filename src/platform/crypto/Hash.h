#pragma once
// Digests and HMAC.
#include <QByteArray>
#include <QByteArrayView>

namespace Crypto {

enum class HashAlgorithm { sha1, sha256, sha512 };

QByteArray hash(HashAlgorithm algorithm, QByteArrayView data);
inline QByteArray sha1(QByteArrayView data)
{
    return hash(HashAlgorithm::sha1, data);
}
inline QByteArray sha256(QByteArrayView data)
{
    return hash(HashAlgorithm::sha256, data);
}
inline QByteArray sha512(QByteArrayView data)
{
    return hash(HashAlgorithm::sha512, data);
}

// A digest fed in steps, for data that does not fit in memory (a downloaded file).
class Hasher {
public:
    explicit Hasher(HashAlgorithm algorithm);
    ~Hasher();
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;

    void update(QByteArrayView data);
    // Ends the digest; the hasher is spent afterwards.
    QByteArray finish();

private:
    struct State;
    State* m_state;
};

QByteArray hmac(HashAlgorithm algorithm, QByteArrayView key, QByteArrayView data);

} // namespace Crypto
