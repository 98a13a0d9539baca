#pragma once
// A listing opened by nothing but OpenSSL and nlohmann: per item a Base64 decode, two AES-256-GCM
// opens (the item key under the space key, the record under the item key) and one JSON parse, with
// one cipher context for the whole listing. The floor for every figure that opens a vault's items.
#include "core/crypto/VaultCrypto.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <string>
#include <vector>

class BareListing {
public:
    explicit BareListing(const VaultCrypto::SymmetricKey& spaceKey)
        : m_cipher(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr))
        , m_ctx(EVP_CIPHER_CTX_new())
    {
        std::copy(spaceKey.data(), spaceKey.data() + 32, m_spaceKey);
    }
    ~BareListing()
    {
        EVP_CIPHER_CTX_free(m_ctx);
        EVP_CIPHER_free(m_cipher);
    }

    // A listing whose space key the caller opened first (as an emergency opening does, under the
    // owner's account key): `sealed` under `key`, bound to `aad`. False when it does not open.
    bool openSpaceKey(const std::string& sealed, const unsigned char* key, const std::string& aad)
    {
        unsigned char opened[64];
        if (open(sealed, key, aad, opened) != 32)
            return false;
        std::copy(opened, opened + 32, m_spaceKey);
        return true;
    }

    size_t run(const nlohmann::ordered_json& answer)
    {
        size_t opened = 0;
        for (const auto& item : answer["items"]) {
            const std::string& id = item["id"].get_ref<const std::string&>();
            unsigned char itemKey[64];
            if (open(item["key"].get_ref<const std::string&>(), m_spaceKey, "QV1 item:" + id, itemKey) != 32)
                continue;
            const std::string& data = item["data"].get_ref<const std::string&>();
            m_plain.resize(data.size());
            const int length = open(data, itemKey, "QV1 data:" + id, m_plain.data());
            if (length < 0)
                continue;
            const auto record = nlohmann::ordered_json::parse(m_plain.data(), m_plain.data() + length);
            opened += record.size();
        }
        return opened;
    }

private:
    // Base64 of nonce, ciphertext and tag → plaintext length, or -1.
    int open(const std::string& sealed, const unsigned char* key, const std::string& aad, unsigned char* out)
    {
        m_box.resize(sealed.size());
        int size = EVP_DecodeBlock(
            m_box.data(), reinterpret_cast<const unsigned char*>(sealed.data()), int(sealed.size()));
        if (size < 28)
            return -1;
        size -= int(std::count(sealed.end() - 2, sealed.end(), '='));
        const int plainSize = size - 28;
        int length = 0;
        if (EVP_DecryptInit_ex2(m_ctx, m_cipher, key, m_box.data(), nullptr) != 1
            || EVP_DecryptUpdate(m_ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(aad.data()),
                   int(aad.size()))
                != 1
            || EVP_DecryptUpdate(m_ctx, out, &length, m_box.data() + 12, plainSize) != 1
            || EVP_CIPHER_CTX_ctrl(m_ctx, EVP_CTRL_AEAD_SET_TAG, 16, m_box.data() + 12 + plainSize) != 1
            || EVP_DecryptFinal_ex(m_ctx, out + length, &length) != 1)
            return -1;
        return plainSize;
    }

    EVP_CIPHER* m_cipher;
    EVP_CIPHER_CTX* m_ctx;
    unsigned char m_spaceKey[32];
    std::vector<unsigned char> m_box;
    std::vector<unsigned char> m_plain;
};

