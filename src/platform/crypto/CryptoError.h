#pragma once
// A failure of the cryptographic library itself: a bad key size, an invalid public key, an
// allocation or provider failure. Failures to open or verify are not errors here; they come back
// as an empty optional or false, and the layer above decides what they mean.
#include <stdexcept>
#include <string>

namespace Crypto {

class CryptoError : public std::runtime_error {
public:
    explicit CryptoError(const std::string& what)
        : std::runtime_error(what)
    { }
};

} // namespace Crypto
