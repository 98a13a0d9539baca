/*
 * Turns one raw grey frame into the texts of its QR codes: run() gathers the input and writes the
 * answer, while read() checks and decodes the bytes without any input or output of its own.
 */
#include "reader/ScreenCodes.h"

#include "reader/Stdin.h"

#include <QtEndian>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

namespace ScreenCodes {

std::optional<QStringList> read(const QByteArray& frame)
{
    if (frame.size() < headerBytes)
        return std::nullopt;
    const qint64 width = qFromLittleEndian<quint32>(frame.constData());
    const qint64 height = qFromLittleEndian<quint32>(frame.constData() + 4);
    // Capping each side first keeps the product within 1.6e15, which fits qint64. The exact size
    // match keeps the view inside the buffer: 640 by 480 needs 307,208 bytes.
    if (width < 1 || height < 1 || width > maxPixels || height > maxPixels || width * height > maxPixels
        || frame.size() - headerBytes != width * height)
        return std::nullopt;
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    const ZXing::ImageView view(reinterpret_cast<const uint8_t*>(frame.constData() + headerBytes), int(width),
        int(height), ZXing::ImageFormat::Lum);
    QStringList found;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints))
        if (result.isValid())
            found.append(QString::fromStdString(result.text()));
    return found;
}

int run()
{
    QByteArray frame;
    const Stdin::Rest rest = Stdin::readRest(frame, std::size_t(headerBytes + maxPixels));
    // Oversized or failed input ends as "refused", like a malformed frame; a frame without codes
    // still ends "ok".
    const std::optional<QStringList> codes = rest == Stdin::Rest::read ? read(frame) : std::nullopt;
    std::string answer;
    // JSON escapes line breaks inside a code, so each stays on one output line.
    for (const QString& code : codes.value_or(QStringList()))
        answer += nlohmann::json({{"line", code.toStdString()}}).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
    answer += nlohmann::json({{"end", codes ? "ok" : "refused"}}).dump() + '\n';
    std::fwrite(answer.data(), 1, answer.size(), stdout);
    std::fflush(stdout);
    return 0;
}

} // namespace ScreenCodes
