/*
 * Shows one image at a time, a symbol or a picture: each setter clears the other kind, and the
 * size hint, description and painting ask for the symbol first. The tint is resolved in
 * paintStep() and used for symbols only, so a picture keeps its own colours.
 */
#include "design/display/QNImageView.h"

QNImageView::QNImageView(QWidget* parent)
    : QNKitView<QWidget>(parent)
    , m_tint(QN::text2())
{
    // Marks the view for the tooltip fill, which treats image views by their description.
    setProperty("qnImageView", true);
    ready();
}

void QNImageView::setSymbol(std::optional<QNSymbolImage> symbol)
{
    m_symbol = std::move(symbol);
    m_picture = {};
    m_pictureDescription.clear();
    updateGeometry();
    update();
}

void QNImageView::setPicture(const QPixmap& picture, const QString& description)
{
    m_picture = picture;
    m_pictureDescription = description;
    m_symbol.reset();
    updateGeometry();
    update();
}

QString QNImageView::imageDescription() const
{
    if (m_symbol)
        return m_symbol->label;
    return m_pictureDescription;
}

void QNImageView::setTint(const QNColor& tint)
{
    m_tint = tint;
    repaintLook();
}

QSize QNImageView::sizeHint() const
{
    // Rounded up so that a symbol of size 14.5 asks for 15 and is not shrunk when painted at its
    // hint.
    if (m_symbol)
        return QSize(int(std::ceil(m_symbol->size)), int(std::ceil(m_symbol->size)));
    if (!m_picture.isNull())
        return m_picture.deviceIndependentSize().toSize();
    return {0, 0};
}

void QNImageView::paintStep()
{
    m_resolved = m_tint.resolved();
}

void QNImageView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(rect());
    if (m_symbol) {
        // Works on a copy, so a small view does not change the stored symbol's size. Symbols
        // shrink to fit but do not grow.
        QNSymbolImage s = *m_symbol;
        s.size = std::min({s.size, box.width(), box.height()});
        s.paint(p, box, m_resolved);
        return;
    }
    if (m_picture.isNull())
        return;
    QSizeF size = m_picture.deviceIndependentSize();
    // Pictures scale both ways: one of 40 by 20 in a 30 by 30 view becomes 30 by 15, centred with
    // 7.5 above and below.
    size.scale(box.size(), Qt::KeepAspectRatio);
    p.drawPixmap(
        QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size), m_picture, QRectF(m_picture.rect()));
}
