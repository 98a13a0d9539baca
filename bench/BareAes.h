#pragma once
// AES-256-GCM straight through OpenSSL over a 4 MiB buffer in memory, one fresh nonce per piece:
// the floor that the file format and everything above it are measured against.
#include <QtGlobal>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <vector>

class BareAesGcm {
public:
    BareAesGcm()
        : m_cipher(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr))
        , m_buffer(4 << 20)
    {
        RAND_bytes(m_key, sizeof m_key);
        RAND_bytes(m_buffer.data(), int(m_buffer.size()));
    }
    ~BareAesGcm() { EVP_CIPHER_free(m_cipher); }
    BareAesGcm(const BareAesGcm&) = delete;
    BareAesGcm& operator=(const BareAesGcm&) = delete;

    // Seals `total` bytes, piece by piece, in place.
    void run(qint64 total)
    {
        for (qint64 done = 0; done < total; done += qint64(m_buffer.size())) {
            RAND_bytes(m_nonce, sizeof m_nonce);
            EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
            int length = 0;
            EVP_EncryptInit_ex2(ctx, m_cipher, m_key, m_nonce, nullptr);
            EVP_EncryptUpdate(ctx, m_buffer.data(), &length, m_buffer.data(), int(m_buffer.size()));
            EVP_EncryptFinal_ex(ctx, m_tag, &length);
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, 16, m_tag);
            EVP_CIPHER_CTX_free(ctx);
        }
    }
    const unsigned char* tag() const { return m_tag; }

private:
    EVP_CIPHER* m_cipher;
    std::vector<unsigned char> m_buffer;
    unsigned char m_key[32];
    unsigned char m_nonce[12];
    unsigned char m_tag[16] {};
};
