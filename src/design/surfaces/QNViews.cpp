/*
 * These views turn colour tokens, or a caller's function, into stored colours in paintStep, and
 * their paint events draw from that stored result. Each setter replaces its source value and calls
 * repaintLook(), which recomputes under the current look and schedules an update. The label has no
 * paint event of its own: it hands its colour to QLabel through the palette.
 */
#include "design/surfaces/QNViews.h"

#include "design/tokens/QNType.h"
#include "text/ShownText.h"

QNPaintedView::QNPaintedView(Paint paint, QWidget* parent)
    : QNKitView<QWidget>(parent)
    , m_paint(std::move(paint))
{
    setProperty("qnLayerBacked", true);
    ready();
}

void QNPaintedView::setPaint(Paint paint)
{
    m_paint = std::move(paint);
    repaintLook();
}

// This hides QWidget::repaint(), which is not virtual: it recomputes the style and schedules an
// update instead of drawing at once. A call through a QWidget pointer still reaches Qt's version.
void QNPaintedView::repaint()
{
    repaintLook();
}

void QNPaintedView::paintStep()
{
    // The style is not reset first, so a field the function leaves alone keeps its last value: a
    // border width of 1 survives a new function that sets only the background.
    if (m_paint)
        m_paint(m_style);
}

void QNPaintedView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QNKit::drawLayer(p, QRectF(rect()), m_style);
}

QNTintedView::QNTintedView(const QNColor& color, qreal radius, std::optional<QNColor> border, QWidget* parent)
    : QNKitView<QWidget>(parent)
    , m_color(color)
    , m_border(std::move(border))
{
    setProperty("qnLayerBacked", true);
    m_style.cornerRadius = radius;
    ready();
}

void QNTintedView::setColor(const QNColor& color)
{
    m_color = color;
    repaintLook();
}

void QNTintedView::paintStep()
{
    m_style.background = m_color.resolved();
    m_style.borderWidth = m_border ? 1 : 0;
    m_style.borderColor = m_border ? m_border->resolved() : QColor(Qt::transparent);
}

void QNTintedView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QNKit::drawLayer(p, QRectF(rect()), m_style);
}

QNDots::QNDots(QWidget* parent)
    : QNKitView<QWidget>(parent)
{
    ready();
}

QList<QRectF> QNDots::dots(const QSizeF& size)
{
    // The height is the diameter. A size of 40 × 4 gives centres at x 10, 20 and 30, so left edges
    // at 8, 18 and 28. Dots overlap once the width is below four times the height.
    const qreal d = size.height();
    QList<QRectF> out;
    for (qreal f : {0.25, 0.5, 0.75})
        out << QRectF(size.width() * f - d / 2, 0, d, d);
    return out;
}

void QNDots::paintStep()
{
    m_color = QN::line2().resolved();
}

void QNDots::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    for (const QRectF& r : dots(QSizeF(size())))
        p.drawEllipse(r);
}

QNLabel::QNLabel(const QString& text, const QFont& font, const QNColor& color, QWidget* parent)
    : QNKitView<QLabel>(parent)
    , m_color(color)
{
    // Plain text keeps markup in the text from being interpreted.
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    setWordWrap(false);
    setTextInteractionFlags(Qt::NoTextInteraction);
    ready();
}

void QNLabel::setColor(const QNColor& color)
{
    m_color = color;
    repaintLook();
}

void QNLabel::paintStep()
{
    m_ink = m_color.resolved();
    // Starting from the current palette leaves its other roles as they are.
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, m_ink);
    pal.setColor(QPalette::Text, m_ink);
    setPalette(pal);
}

namespace Brand {

void registerFonts()
{
    QNType::registerFonts();
}

QFont display(const QString& text, qreal size)
{
    return QNType::display(text, size);
}

QNLabel* displayLabel(const QString& text, qreal size, const QNColor& color, QWidget* parent)
{
    // A heading that names an item or a link lays out a glance of the name.
    const QString shown = ShownText::bounded(text, ShownText::glance);
    // The font is chosen from the shortened text, so characters that were cut off cannot affect
    // it.
    return new QNLabel(shown, QNType::display(shown, size), color, parent);
}

bool hasDigits(const QString& text)
{
    return QNType::hasDigits(text);
}

} // namespace Brand
