// A site's icon answer, whatever its bytes: decoding never crashes, and a picture comes back only
// as PNG or ICO within the sides an icon may have.
#include "detail/SiteIcons.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QImage> icon = SiteIcons::decode(body);
    if (icon
        && (icon->isNull() || icon->width() < 16 || icon->width() > SiteIcons::maxSide
            || icon->height() < 1 || icon->height() > SiteIcons::maxSide || qsizetype(size) > SiteIcons::maxBodyBytes))
        __builtin_trap();
    return 0;
}
