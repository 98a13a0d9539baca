#pragma once
// The QR codes of a screen picture, read in the reader helper ("rariv-reader --codes") so that
// whatever a window shows is decoded outside the vault's process. A picture travels as a frame:
// its width and height as 32-bit little-endian numbers, then its rows of 8-bit grey pixels with
// nothing between them. Pure functions over bytes, so the fuzz target runs them as the helper does.
#include <QByteArray>
#include <QStringList>
#include <optional>

namespace ScreenCodes {

// No frame with more pixels is read: more than the largest monitors have.
inline constexpr qint64 maxPixels = 40'000'000;
inline constexpr qint64 headerBytes = 8;

// The texts of every QR code in a frame, in the order found; none for a frame that is not one
// (too short, too long, empty, or over the pixel cap).
std::optional<QStringList> read(const QByteArray& frame);

// The helper's job: one frame on standard input, its codes on standard output as JSON lines
// ({"line": …} each, then {"end": "ok"} or {"end": "refused"}). Returns the exit code.
int run();

} // namespace ScreenCodes
