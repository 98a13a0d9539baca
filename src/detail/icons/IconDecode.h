#pragma once
// Decoding a website's icon, which is outside input read inside the vault process: PNG or ICO by
// its bytes only, its size read and checked before any pixel is decoded, and the decoding itself
// under Qt's allocation limit, so that an icon whose directory and image disagree about its size
// can't make a large allocation. Needs only Qt's image readers; any thread.
#include <QByteArray>
#include <QImage>
#include <optional>

namespace IconDecode {

// The largest and smallest sides taken, in pixels.
inline constexpr int largestSide = 1024;
inline constexpr int smallestWidth = 16;
// The largest image Qt's readers may allocate in this process (megabytes): a largest icon at four
// bytes a pixel needs 4.
inline constexpr int allocationLimitMiB = 16;
// The longest answer decoded.
inline constexpr qsizetype largestBody = 512 * 1024;

// The icon, or none for anything else: not PNG or ICO, larger than `largestBody`, a side over
// `largestSide` or a width under `smallestWidth`, damaged.
std::optional<QImage> decode(const QByteArray& body);

} // namespace IconDecode
