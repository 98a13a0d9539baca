// Whatever a person types, parsing gives no key or a key whose own text parses back to it.
#include "core/crypto/SecretKey.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto key = SecretKey::fromText(text);
    if (key) {
        const QString canonical = key->text();
        if (canonical.size() != 34 || SecretKey::fromText(canonical) != key)
            std::abort();
    }
    return 0;
}
