// Any bytes as a picture, as the reader helper loads them: a picture comes back only within the
// pixel cap, and a refusal or a failure carries none.
#include "reader/ReaderInput.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const ReaderInput::Picture picture = ReaderInput::picture(bytes);
    if (picture.outcome == ReaderInput::Picture::Outcome::decoded) {
        if (picture.image.isNull()
            || qint64(picture.image.width()) * qint64(picture.image.height()) > ReaderInput::maxPixels)
            __builtin_trap();
    } else if (!picture.image.isNull())
        __builtin_trap();
    return 0;
}
