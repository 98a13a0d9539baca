// The strict decoders accept only canonical text: whatever decodes must encode back to exactly
// the text it came from. The first byte picks the decoder.
#include "platform/Codec.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    bool canonical = true;
    switch (data[0] % 4) {
    case 0:
        if (const auto bytes = Codec::fromBase64(text))
            canonical = Codec::base64(*bytes) == text;
        break;
    case 1:
        if (const auto bytes = Codec::fromBase64url(text))
            canonical = Codec::base64url(*bytes) == text;
        break;
    case 2:
        // Padding is optional on input, so compare in the form the text came in.
        if (const auto bytes = Codec::fromBase32(text))
            canonical = Codec::base32(*bytes, text.contains(QLatin1Char('='))) == text
                || (text.isEmpty() && bytes->isEmpty());
        break;
    case 3:
        // Either case is accepted.
        if (const auto bytes = Codec::fromHex(text))
            canonical = Codec::hex(*bytes) == text.toLower();
        break;
    }
    if (!canonical)
        std::abort();
    return 0;
}
