/*
 * Holds a named symbol or a picture, with an optional colour, and turns them into the label's
 * pixmap in paintStep(). The setters store the new state and then call repaintLook().
 */
#include "app/views/SymbolView.h"

#include <cmath>

SymbolView::SymbolView(const QString& name, qreal size, const QNColor& color, QWidget* parent)
    : QNKitView<QLabel>(parent)
    , m_symbol(QNSymbol::image(name, size))
    , m_size(size)
    , m_color(color)
{
    setAlignment(Qt::AlignCenter);
    const int side = int(std::ceil(size));
    setMinimumSize(side, side);
    ready();
}

void SymbolView::setSymbol(const QString& name)
{
    m_symbol = QNSymbol::image(name, m_size);
    // paintStep() prefers a picture, so one kept here would hide the new symbol.
    m_picture.reset();
    repaintLook();
}

void SymbolView::setSymbolSize(qreal size)
{
    if (size == m_size)
        return;
    m_size = size;
    const int side = int(std::ceil(size));
    setMinimumSize(side, side);
    // A picture or an unknown name leaves no symbol, and so no name to draw again.
    if (m_symbol)
        m_symbol = QNSymbol::image(m_symbol->name, m_size);
    repaintLook();
}

void SymbolView::setImage(const QPixmap& picture)
{
    m_picture = picture;
    m_symbol.reset();
    repaintLook();
}

void SymbolView::setColor(const QNColor& color)
{
    m_color = color;
    repaintLook();
}

void SymbolView::setUntinted()
{
    m_color.reset();
    repaintLook();
}

void SymbolView::paintStep()
{
    m_tint = m_color ? m_color->resolved() : QColor();
    if (m_picture) {
        // Scaled in device pixels to stay sharp: a 20 by 20 view at ratio 2 fits the picture into
        // 40 by 40, and the ratio set next shows it at 20.
        QPixmap scaled = m_picture->scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(devicePixelRatioF());
        setPixmap(scaled);
        return;
    }
    if (m_symbol)
        setPixmap(m_symbol->pixmap(m_color ? m_tint : QColor(Qt::black), devicePixelRatioF()));
    else
        setPixmap(QPixmap());
}

void SymbolView::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (m_picture)
        repaintLook(); // a picture is drawn to the view's size
}
