// What the reader helper makes of a screen picture, which shows whatever any window draws: a frame
// of any bytes reads to codes or is refused, and the pixels of any input, laid out as a picture
// of a width the first byte picks, read to codes without fault.
#include "reader/ScreenCodes.h"

#include <QtEndian>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QStringList> given = ScreenCodes::read(bytes);
    if (given && bytes.size() < ScreenCodes::headerBytes + 1)
        std::abort();
    // A seed is a frame itself: its own width lays out the rest; otherwise the first byte does.
    if (size < ScreenCodes::headerBytes + 1)
        return 0;
    const quint32 stated = qFromLittleEndian<quint32>(data);
    const qsizetype pixels = qsizetype(size) - ScreenCodes::headerBytes;
    const qsizetype width = stated >= 1 && stated <= quint32(pixels) ? qsizetype(stated) : 1 + data[0];
    const qsizetype height = pixels / width;
    if (height < 1)
        return 0;
    QByteArray frame(ScreenCodes::headerBytes, Qt::Uninitialized);
    qToLittleEndian<quint32>(quint32(width), frame.data());
    qToLittleEndian<quint32>(quint32(height), frame.data() + 4);
    frame.append(bytes.mid(ScreenCodes::headerBytes, width * height));
    if (!ScreenCodes::read(frame))
        std::abort();
    return 0;
}
