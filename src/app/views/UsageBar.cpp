/*
 * Draws a rounded track and over it a fill whose width and colour fill() works out from size,
 * fraction and mode alone; paintEvent() mirrors the painter first in a right-to-left layout.
 */
#include "app/views/UsageBar.h"

#include <QPainter>
#include <algorithm>

UsageBar::UsageBar(QWidget* parent)
    : QNKitView<QWidget>(parent)
{
    ready();
}

void UsageBar::setFraction(double fraction)
{
    m_fraction = fraction;
    update();
}

UsageBar::Fill UsageBar::fill(const QSizeF& size, double fraction, bool isProgress)
{
    // Written as a negation so that NaN, like zero and below, gives no fill.
    if (!(fraction > 0))
        return {};
    // At 200 by 8, a fraction of 0.01 gives 2 and is raised to 8, a circle; 1.5 gives 200.
    const qreal width = std::max(fraction < 1 ? size.width() * fraction : size.width(), size.height());
    const QNColor* color = &QN::accent();
    // The higher limit is tested first, as 0.96 passes both.
    if (!isProgress && fraction > 0.95)
        color = &QN::danger();
    else if (!isProgress && fraction > 0.9)
        color = &QN::warn();
    return {width, color};
}

void UsageBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (!m_fromLeft)
        mirrorForReading(p, this);
    const QRectF bounds(rect());
    const qreal r = bounds.height() / 2;
    const Fill f = fill(bounds.size(), m_fraction, m_isProgress);
    QNKit::underLook(this, [&] {
        p.setBrush(QN::line().resolved());
        p.drawRoundedRect(bounds, r, r);
        if (f.color) {
            p.setBrush(f.color->resolved());
            p.drawRoundedRect(QRectF(0, 0, f.width, bounds.height()), r, r);
        }
    });
}

void mirrorForReading(QPainter& painter, const QWidget* widget)
{
    if (widget->layoutDirection() != Qt::RightToLeft)
        return;
    painter.translate(widget->width(), 0);
    painter.scale(-1, 1);
}
