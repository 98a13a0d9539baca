// A website's answer to an icon request, as the vault process decodes it: an icon comes back only
// within its sides and from an answer no longer than the most; anything else comes back as none.
#include "detail/icons/IconDecode.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > size_t(IconDecode::largestBody) + 16)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QImage> icon = IconDecode::decode(bytes);
    if (!icon)
        return 0;
    if (size > size_t(IconDecode::largestBody) || icon->isNull() || icon->width() < IconDecode::smallestWidth
        || icon->width() > IconDecode::largestSide || icon->height() > IconDecode::largestSide)
        __builtin_trap();
    return 0;
}
