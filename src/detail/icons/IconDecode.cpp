#include "detail/icons/IconDecode.h"

#include <QBuffer>
#include <QImageReader>
#include <mutex>

namespace IconDecode {

namespace {

bool fits(const QSize& size)
{
    return size.isValid() && size.width() <= largestSide && size.height() <= largestSide;
}

} // namespace

std::optional<QImage> decode(const QByteArray& body)
{
    if (body.isEmpty() || body.size() > largestBody)
        return std::nullopt;
    // Qt's limit is one for the whole process. Icons are the only pictures this process decodes
    // (pictures a person gives are read by the reader helper), so it is set to what they need.
    static std::once_flag limited;
    std::call_once(limited, [] { QImageReader::setAllocationLimit(allocationLimitMiB); });
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format().toLower();
    if (format != "png" && format != "ico")
        return std::nullopt;
    if (!fits(reader.size()))
        return std::nullopt;
    QImage image = reader.read();
    if (image.isNull() || !fits(image.size()) || image.width() < smallestWidth)
        return std::nullopt;
    return image;
}

} // namespace IconDecode
