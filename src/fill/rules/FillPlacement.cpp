// Where the fill card goes: beside the field, clear of the field itself, the controls around it and
// its window's title bar, inside the free part of the screen. Window space: y grows upward, so
// "below" is a smaller y and a rectangle's top edge is y() + height().
#include "fill/rules/FillGuard.h"

#include <algorithm>
#include <limits>

namespace FillGuard {

namespace {

double maxY(const QRectF& r)
{
    return r.y() + r.height();
}

// A negative `by` shrinks the rectangle, which is how margins inside the free area are made.
QRectF grown(const QRectF& r, double by)
{
    return r.adjusted(-by, -by, by, by);
}

} // namespace

// Drops a control that contains the field's centre, since the field itself or anything wrapped
// around it would rule out nearby spots. Large areas go too: in a 1000 by 800 window the limit is
// 320000, so a 900 by 700 pane is dropped and a 200 by 30 button stays.
QList<QRectF> obstacles(const QList<QRectF>& controls, const QRectF& field, const std::optional<QRectF>& window)
{
    const double limit = window ? 0.4 * window->width() * window->height() : 0.4 * std::numeric_limits<double>::max();
    QList<QRectF> out;
    for (const QRectF& control : controls) {
        if (!control.contains(field.center()) && control.width() * control.height() < limit)
            out.append(control);
    }
    return out;
}

std::optional<QRectF> placement(const QSizeF& size, const QRectF& field, const std::optional<QRectF>& window,
    const QList<QRectF>& obstacles, const QRectF& free, double gap, double titleBar)
{
    QList<QRectF> avoid;
    for (const QRectF& obstacle : obstacles)
        avoid.append(grown(obstacle, 2));
    avoid.append(grown(field, 2));
    if (window)
        avoid.append(grown(QRectF(window->x(), maxY(*window) - titleBar, window->width(), titleBar), 2));
    const QRectF allowed = grown(free, -8);

    const double w = size.width();
    const double h = size.height();
    // With a field from y 500 to 530, a card 100 high and a gap of 6, `below` is 394 and `above`
    // is 536. The lower card ends at 494, clear of the grown field's edge at 498; a gap under 2
    // would collide with it.
    const double below = field.y() - gap - h;
    const double above = maxY(field) + gap;
    const double middle = field.center().y() - h / 2;
    QList<QPointF> candidates {{field.x(), below}, {field.x(), above}, {field.right() + gap, middle},
        {field.x() - gap - w, middle}};
    for (const double y : {below, above}) {
        for (const double d : {40, 80, 120, 160, 200, 240}) {
            candidates.append({field.x() + d, y});
            candidates.append({field.x() - d, y});
        }
    }
    if (window) {
        candidates.append({window->right() + gap, middle});
        candidates.append({window->x() - gap - w, middle});
        candidates.append({field.x(), window->y() - gap - h});
    }
    // The first candidate that fits wins, so list order is preference: beside the field, then
    // shifted sideways, then outside the window. Touching edges do not count as intersecting.
    for (const QPointF& origin : candidates) {
        const QRectF card(origin, size);
        if (!allowed.contains(card))
            continue;
        if (std::none_of(avoid.begin(), avoid.end(), [&](const QRectF& r) { return r.intersects(card); }))
            return card;
    }
    return std::nullopt;
}

// Always yields a spot, weighing only the field, not other controls. `area.y()` is the bottom
// edge, so the second choice is the bottom-right corner.
QRectF fallback(const QSizeF& size, const QRectF& field, const QRectF& free)
{
    const QRectF area = grown(free, -12);
    const QRectF topRight(area.right() - size.width(), maxY(area) - size.height(), size.width(), size.height());
    if (!topRight.intersects(grown(field, 4)))
        return topRight;
    return QRectF(area.right() - size.width(), area.y(), size.width(), size.height());
}

} // namespace FillGuard
