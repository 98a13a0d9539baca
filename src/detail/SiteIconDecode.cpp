// The decoding of a fetched site icon, kept apart from the rest of SiteIcons so that it builds on
// its own (the fuzz target takes this file alone).
#include "detail/SiteIcons.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>
#include <array>
#include <zlib.h>

namespace {

constexpr char pngSignature[] = "\x89PNG\r\n\x1a\n";

bool sideFits(qint64 side)
{
    return side >= 1 && side <= SiteIcons::maxSide;
}

quint32 at32le(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// The bytes a PNG's picture data inflates to at most, by its header: a filter byte and the packed
// pixels of each row, for each of the seven passes when it is interlaced. None for a header no
// decoder takes.
std::optional<qint64> pngNeeds(QByteArrayView png)
{
    const qint64 width = qFromBigEndian<quint32>(png.data() + 16);
    const qint64 height = qFromBigEndian<quint32>(png.data() + 20);
    const int depth = quint8(png[24]);
    int channels = 0;
    switch (quint8(png[25])) {
    case 0: case 3: channels = 1; break;
    case 4: channels = 2; break;
    case 2: channels = 3; break;
    case 6: channels = 4; break;
    default: return std::nullopt;
    }
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16)
        return std::nullopt;
    const auto rows = [&](qint64 w, qint64 h) { return w > 0 && h > 0 ? h * (1 + (w * channels * depth + 7) / 8) : 0; };
    if (png[28] == 0)
        return rows(width, height);
    // Adam7: where each pass starts and how far apart its pixels lie, across and down.
    static constexpr std::array<std::array<int, 4>, 7> passes {{{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
        {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}}};
    qint64 total = 0;
    for (const auto& [x, dx, y, dy] : passes)
        total += rows((width - x + dx - 1) / dx, (height - y + dy - 1) / dy);
    return total;
}

// Whether a PNG's picture data (its IDAT chunks, in order) inflates to no more than its header
// says the picture takes. The decoder inflates all of it before the picture is refused, so a
// picture of one pixel could otherwise carry hundreds of megabytes of work; this stops a little
// past what the stated size needs.
bool pngDataFits(QByteArrayView png)
{
    const std::optional<qint64> needs = pngNeeds(png);
    if (!needs)
        return false;
    z_stream stream {};
    if (inflateInit(&stream) != Z_OK)
        return false;
    std::array<Bytef, 1 << 15> scratch;
    qint64 inflated = 0;
    bool fits = true;
    bool ended = false;
    for (qsizetype at = 8; fits && !ended && png.size() - at >= 12;) {
        const qint64 length = qFromBigEndian<quint32>(png.data() + at);
        const QByteArrayView type = png.sliced(at + 4, 4);
        if (length > png.size() - at - 12)
            break; // the decoder stops at a cut chunk too
        if (type == "IEND")
            break;
        if (type == "IDAT") {
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(png.data() + at + 8));
            stream.avail_in = uInt(length);
            while (stream.avail_in > 0 && fits) {
                stream.next_out = scratch.data();
                stream.avail_out = uInt(scratch.size());
                const int result = inflate(&stream, Z_NO_FLUSH);
                inflated += qint64(scratch.size() - stream.avail_out);
                fits = inflated <= *needs;
                if (result == Z_STREAM_END) {
                    ended = true;
                    break;
                }
                if (result != Z_OK)
                    break; // damaged data: the decoder refuses it on its own
            }
        }
        at += 12 + length;
    }
    inflateEnd(&stream);
    return fits;
}

// Whether the picture stored at `at` (a PNG, else a BMP without its file header, as an ICO holds
// them) says it is within the largest side. Qt takes an ICO picture's size from that header, not
// from the directory's one-byte sizes, so that header is what bounds the memory its decoding takes.
bool heldPictureFits(const QByteArray& body, qsizetype at, qsizetype length)
{
    if (body.sliced(at).startsWith(QByteArrayView(pngSignature, 8))) {
        // The signature, then the IHDR chunk's length and type, then its width and height.
        if (body.size() - at < 24 || body.sliced(at + 12, 4) != "IHDR")
            return false;
        return length >= 29 && sideFits(qFromBigEndian<quint32>(body.constData() + at + 16))
            && sideFits(qFromBigEndian<quint32>(body.constData() + at + 20))
            && pngDataFits(QByteArrayView(body).sliced(at, length));
    }
    // BITMAPINFOHEADER: its own size, the width, then the height of the picture and its mask together.
    if (body.size() - at < 12)
        return false;
    const qint64 width = qint32(at32le(body, at + 4));
    const qint64 height = qint32(at32le(body, at + 8));
    return sideFits(width) && sideFits((height < 0 ? -height : height) / 2);
}

// Every picture an ICO's directory lists lies within the body and within the largest side.
bool icoFits(const QByteArray& body)
{
    if (body.size() < 6)
        return false;
    const int count = qFromLittleEndian<quint16>(body.constData() + 4);
    if (count < 1 || body.size() < 6 + 16 * qsizetype(count))
        return false;
    for (int i = 0; i < count; ++i) {
        const qsizetype entry = 6 + 16 * qsizetype(i);
        const qint64 length = at32le(body, entry + 8);
        const qint64 offset = at32le(body, entry + 12);
        if (offset < 6 + 16 * qint64(count) || offset >= body.size() || length > body.size() - offset
            || !heldPictureFits(body, qsizetype(offset), qsizetype(length)))
            return false;
    }
    return true;
}

} // namespace

std::optional<QImage> SiteIcons::decode(const QByteArray& body)
{
    if (body.size() > maxBodyBytes)
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format().toLower();
    if (format != "png" && format != "ico")
        return std::nullopt;
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > maxSide || size.height() > maxSide)
        return std::nullopt;
    if (size.width() < 16)
        return std::nullopt;
    if (format == "ico" && !icoFits(body))
        return std::nullopt;
    if (format == "png" && (body.size() < 29 || !pngDataFits(body)))
        return std::nullopt;
    QImage image = reader.read();
    if (image.isNull() || image.width() < 16 || image.width() > maxSide || image.height() > maxSide)
        return std::nullopt;
    return image;
}
