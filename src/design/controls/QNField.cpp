/*
 * Lays out, colours and paints a single-line text field on top of QLineEdit. The cell classes hold
 * only rectangle arithmetic; the field owns one cell, asks it for the text rectangle and passes
 * the result to QLineEdit as text margins on each resize. Focus, enabled state and placeholder
 * changes end in repaintLook, while paintStep turns the current flags into the colours, border and
 * opacity that paintEvent draws. The cell must exist before anything asks for the text rectangle,
 * because textRect dereferences it unchecked.
 */
#include "design/controls/QNField.h"

#include "design/tokens/QNType.h"

#include <cmath>

QRectF QNInsetCell::insetCentered(const QRectF& r, qreal lineHeight) const
{
    // With an inset of 10 by 0, a 200 by 32 rectangle at the origin and a line height of 18 leave
    // 180 by 32 after padding, an offset of 7, and a result of 180 by 18 at (10, 7). A line height
    // of 40 would give an offset of -4, so the offset becomes 0 and the height stays 32.
    const QRectF r1 = r.adjusted(inset.width(), inset.height(), -inset.width(), -inset.height());
    qreal offset = (r1.height() - lineHeight) * 0.5;
    if (!(offset > 0)) // also catches NaN
        offset = 0;
    return QRectF(r1.x(), r1.y() + offset, r1.width(), std::min(r1.height(), lineHeight));
}

QSizeF QNInsetCell::cellSize(const QSizeF& natural) const
{
    // Only the width grows: a natural 100 by 18 with an inset of 10 becomes 120 by 18.
    return {natural.width() + 2 * inset.width(), natural.height()};
}

QRectF QNInsetCell::drawingRect(const QRectF& platformDrawingRect, qreal lineHeight) const
{
    return insetCentered(platformDrawingRect, lineHeight);
}

QRectF QNInsetCell::titleRect(const QRectF& bounds, qreal lineHeight) const
{
    return insetCentered(bounds, lineHeight);
}

QRectF QNInsetCell::editingRect(const QRectF& frame, qreal lineHeight) const
{
    return insetCentered(frame, lineHeight);
}

QSizeF QNSecureInsetCell::cellSize(const QSizeF& natural) const
{
    // The inset still pads the rectangles through the inherited insetCentered; only the reported
    // size leaves it out, so a natural width of 100 stays 100.
    return natural;
}

QNField::QNField(const QString& placeholder, const QString& text, bool secure, QWidget* parent)
    : QNKitView<QLineEdit>(parent)
    , m_secure(secure)
{
    setProperty("qnLayerBacked", true);
    m_cell = secure ? std::make_unique<QNSecureInsetCell>() : std::make_unique<QNInsetCell>(QSizeF(10, 0));
    if (secure)
        setEchoMode(QLineEdit::Password);
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFont(QNType::body());
    setText(text);
    m_style.cornerRadius = 8;
    setFixedHeight(32);
    setPlaceholder(placeholder);
    ready();
}

void QNField::setPlaceholder(const std::optional<QString>& placeholder)
{
    setPlaceholderText(placeholder.value_or(QString()));
    // The accessible placeholder is Qt's own placeholder text.
    repaintLook();
}

QRectF QNField::textRect() const
{
    return m_cell->titleRect(QRectF(rect()), QFontMetricsF(font()).height());
}

void QNField::placeText()
{
    // QRectF::right() is x plus width, so the differences below are exact margins. A 200 by 32
    // field with a line height of 18 gets 10, 7, 10 and 7.
    const QRectF r = textRect();
    // QLineEdit centres its line itself; the margins carry the cell's padding to it.
    setTextMargins(int(std::lround(r.left())), int(std::lround(r.top())), int(std::lround(width() - r.right())),
        int(std::lround(height() - r.bottom())));
}

void QNField::paintStep()
{
    m_text = QN::text().resolved();
    m_placeholder = QN::text3().resolved();
    m_style.background = QN::sunken().resolved();
    m_style.borderWidth = m_editing ? 1.5 : 1;
    m_style.borderColor = (m_editing ? QN::accent() : QN::line2()).resolved();
    m_alpha = isEnabled() ? 1 : 0.5;
    QPalette pal = palette();
    QColor t = m_text;
    QColor ph = m_placeholder;
    // QLineEdit paints the text with its own painter, which the opacity set in paintEvent does not
    // reach, so the dimming goes into the palette colours. m_text and m_placeholder keep their
    // full alpha for the accessors.
    t.setAlphaF(t.alphaF() * float(m_alpha));
    ph.setAlphaF(ph.alphaF() * float(m_alpha));
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Text, t);
        pal.setColor(group, QPalette::PlaceholderText, ph);
        // An opaque base would let QLineEdit cover the background layer drawn before it.
        pal.setColor(group, QPalette::Base, Qt::transparent);
        pal.setColor(group, QPalette::Highlight, QN::accentSoft().resolved());
        pal.setColor(group, QPalette::HighlightedText, m_text);
    }
    setPalette(pal);
}

void QNField::paintEvent(QPaintEvent* e)
{
    {
        // The inner scope ends this painter before QLineEdit opens its own on the same widget; Qt
        // allows one active painter at a time.
        QPainter p(this);
        p.setOpacity(m_alpha);
        QNKit::drawLayer(p, QRectF(rect()), m_style);
    }
    QLineEdit::paintEvent(e);
}

void QNField::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    m_editing = true;
    repaintLook();
}

void QNField::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    m_editing = false;
    repaintLook();
}

void QNField::resizeEvent(QResizeEvent* e)
{
    QLineEdit::resizeEvent(e);
    placeText();
}

void QNField::changeEvent(QEvent* e)
{
    QLineEdit::changeEvent(e);
    // The setPalette call in paintStep sends a PaletteChange through here too; answering that one
    // would start another restyle from within the restyle.
    if (e->type() == QEvent::EnabledChange)
        repaintLook();
}
