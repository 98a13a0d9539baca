// The decoding of a fetched site icon, kept apart from the rest of SiteIcons so that it builds on
// its own (the fuzz target takes this file alone).
#include "detail/SiteIcons.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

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

// Whether the picture stored at `at` (a PNG, else a BMP without its file header, as an ICO holds
// them) says it is within the largest side. Qt takes an ICO picture's size from that header, not
// from the directory's one-byte sizes, so that header is what bounds the memory its decoding takes.
bool heldPictureFits(const QByteArray& body, qsizetype at)
{
    if (body.sliced(at).startsWith(QByteArrayView(pngSignature, 8))) {
        // The signature, then the IHDR chunk's length and type, then its width and height.
        if (body.size() - at < 24 || body.sliced(at + 12, 4) != "IHDR")
            return false;
        return sideFits(qFromBigEndian<quint32>(body.constData() + at + 16))
            && sideFits(qFromBigEndian<quint32>(body.constData() + at + 20));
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
            || !heldPictureFits(body, qsizetype(offset)))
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
    if (format == "ico" && !icoFits(body))
        return std::nullopt;
    QImage image = reader.read();
    if (image.isNull() || image.width() < 16 || image.width() > maxSide || image.height() > maxSide)
        return std::nullopt;
    return image;
}
