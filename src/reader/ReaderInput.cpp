#include "reader/ReaderInput.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>
#include <memory>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

namespace ReaderInput {

namespace {

// Poppler's complaints about damaged files go nowhere: the answer says enough.
void quiet(const std::string&, void*) {}

std::unique_ptr<poppler::document> openPdf(const QByteArray& bytes)
{
    poppler::set_debug_error_function(quiet, nullptr);
    return std::unique_ptr<poppler::document>(
        poppler::document::load_from_raw_data(bytes.constData(), int(bytes.size())));
}

Picture firstPage(const QByteArray& bytes)
{
    const std::unique_ptr<poppler::document> pdf = openPdf(bytes);
    if (!pdf || pdf->is_locked() || pdf->pages() < 1)
        return {};
    const std::unique_ptr<poppler::page> page(pdf->create_page(0));
    if (!page)
        return {};
    // Points are 1/72 inch: the drawn size is known before anything is drawn.
    const poppler::rectf box = page->page_rect();
    const double width = box.width() / 72.0 * pageDpi;
    const double height = box.height() / 72.0 * pageDpi;
    if (!(width >= 1 && height >= 1))
        return {};
    if (width * height > double(maxPixels))
        return {Picture::Outcome::tooLarge, {}};
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_image_format(poppler::image::format_argb32);
    const poppler::image drawn = renderer.render_page(page.get(), pageDpi, pageDpi);
    if (!drawn.is_valid() || drawn.format() != poppler::image::format_argb32)
        return {};
    const QImage view(reinterpret_cast<const uchar*>(drawn.const_data()), drawn.width(), drawn.height(),
        drawn.bytes_per_row(), QImage::Format_ARGB32);
    return {Picture::Outcome::decoded, view.copy()};
}

// The picture formats read, told by their first bytes; none for anything else. Naming the format
// keeps Qt from loading every decoder it has to ask each whether it knows the bytes, and leaves
// the rarer ones (icons, vector drawings, …) unreachable to a hostile file.
QByteArray formatOf(const QByteArray& bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return "jpeg";
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return "gif";
    if (bytes.startsWith("BM"))
        return "bmp";
    if (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return "webp";
    if (bytes.startsWith(QByteArray("II*\0", 4)) || bytes.startsWith(QByteArray("MM\0*", 4)))
        return "tiff";
    if (bytes.startsWith("P5"))
        return "pgm";
    if (bytes.startsWith("P6"))
        return "ppm";
    return {};
}

// Whether every chunk of a PNG, up to its end chunk, lies inside the file. The decoder trusts a
// chunk's declared length and asks for that much memory before it reads the chunk, so a file of a
// few hundred bytes could make it ask for gigabytes; a chunk that runs past the end never decodes.
bool pngChunksFit(const QByteArray& bytes)
{
    // Each chunk: its length (4 bytes, big-endian), its type (4), its data and a checksum (4).
    qint64 at = 8;
    while (at + 8 <= bytes.size()) {
        const qint64 length = qFromBigEndian<quint32>(bytes.constData() + at);
        if (at + 12 + length > bytes.size())
            return false;
        if (QByteArrayView(bytes).sliced(at + 4, 4) == "IEND")
            break;
        at += 12 + length;
    }
    return true;
}

} // namespace

bool isPdf(const QByteArray& bytes)
{
    // The header may follow a little junk, as readers allow.
    const qsizetype at = bytes.left(1024).indexOf("%PDF-");
    return at >= 0;
}

Picture picture(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    if (bytes.size() > maxBytes)
        return {Picture::Outcome::tooLarge, {}};
    if (isPdf(bytes))
        return firstPage(bytes);
    const QByteArray format = formatOf(bytes);
    if (format.isEmpty() || (format == "png" && !pngChunksFit(bytes)))
        return {};
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return {};
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {};
    if (qint64(size.width()) * qint64(size.height()) > maxPixels)
        return {Picture::Outcome::tooLarge, {}};
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return {};
    return {Picture::Outcome::decoded, image};
}

Statement statement(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > maxBytes || !isPdf(bytes))
        return {};
    const std::unique_ptr<poppler::document> pdf = openPdf(bytes);
    if (!pdf)
        return {};
    if (pdf->is_locked())
        return {Statement::Outcome::locked, {}};
    Statement out {Statement::Outcome::read, {}};
    const int pages = std::min(pdf->pages(), statementPages);
    for (int i = 0; i < pages; ++i) {
        const std::unique_ptr<poppler::page> page(pdf->create_page(i));
        if (!page)
            continue;
        const poppler::byte_array utf8 = page->text(poppler::rectf(), poppler::page::physical_layout).to_utf8();
        const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        for (const QString& line : text.split(QLatin1Char('\n')))
            out.lines.append(QString(line).remove(QLatin1Char('\r')).remove(QLatin1Char('\f')));
    }
    return out;
}

} // namespace ReaderInput
