#pragma once
// Files the wallet's tests make: pictures of text drawn with Qt, written as PNG, and PDFs locked
// with qpdf.
#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPainter>

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

namespace wallettest {

inline QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Black text on white, each line with the top of its letters at the given height.
inline QImage drawn(const QList<std::pair<int, QString>>& lines, QSize size = {1200, 700})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::black);
    QFont font(QStringLiteral("Noto Sans"));
    font.setPixelSize(48);
    p.setFont(font);
    for (const auto& [top, text] : lines)
        p.drawText(QRect(60, top, size.width() - 120, 70), Qt::AlignLeft | Qt::AlignVCenter, text);
    return image;
}

// The PDF locked with a user password (R6, AES-256).
inline QByteArray locked(const QByteArray& open)
{
    QPDF pdf;
    pdf.processMemoryFile("statement", open.constData(), size_t(open.size()));
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setR6EncryptionParameters("user-pw", "owner-pw", true, true, true, true, true, true, qpdf_r3p_full, true);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

} // namespace wallettest
