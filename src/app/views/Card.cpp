/*
 * Draws a card from two QNColor values that paintStep() resolves into m_style, which paintEvent()
 * then paints; setBorder() asks for a fresh look after a change.
 */
#include "app/views/Card.h"

#include <cmath>

Card::Card(const QNColor& color, qreal radius, QWidget* parent)
    : QNKitView<QWidget>(parent)
    , m_color(color)
    , m_border(QN::line())
{
    m_style.cornerRadius = onScale(radius);
    m_style.borderWidth = 1;
    ready();
}

qreal Card::onScale(qreal radius)
{
    qreal best = QNRadius::tiny;
    for (const qreal token : {QNRadius::control, QNRadius::small, QNRadius::card, QNRadius::dialog}) {
        // The strict comparison keeps the earlier token on a tie: 9 lies 1 from both 8 and 10, and
        // stays at 8.
        if (std::abs(token - radius) < std::abs(best - radius))
            best = token;
    }
    return best;
}

void Card::setBorder(const QNColor& border)
{
    m_border = border;
    repaintLook();
}

void Card::paintStep()
{
    m_style.background = m_color.resolved();
    m_style.borderColor = m_border.resolved();
}

void Card::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QNKit::drawLayer(p, QRectF(rect()), m_style);
}
