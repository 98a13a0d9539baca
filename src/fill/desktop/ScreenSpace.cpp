/*
 * Flips positions between the two spaces by measuring from the primary screen's bottom edge, and
 * tests them against the screens. All of it is arithmetic on the snapshot current() takes, so a
 * kept value still describes the old layout after screens change. One ratio, the primary's, scales
 * every position.
 */
#include "fill/desktop/ScreenSpace.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

double ScreenSpace::height() const
{
    return screens.isEmpty() ? 0 : screens.first().y() + screens.first().height();
}

std::optional<QRectF> ScreenSpace::toWindow(const QRectF& devicePixels) const
{
    if (screens.isEmpty())
        return std::nullopt;
    const QRectF points(devicePixels.x() / ratio, devicePixels.y() / ratio, devicePixels.width() / ratio,
        devicePixels.height() / ratio);
    // The new origin is the rectangle's bottom edge, so its height comes off too: with H 1080 and
    // ratio 2, device (200, 100, 400, 60) becomes (100, 1000, 200, 30).
    return QRectF(points.x(), height() - points.y() - points.height(), points.width(), points.height());
}

QPoint ScreenSpace::toDevice(const QPointF& windowPoint) const
{
    // H is in points, so the flip must come before the scaling.
    return QPointF(windowPoint.x() * ratio, (height() - windowPoint.y()) * ratio).toPoint();
}

bool ScreenSpace::onScreen(const QPointF& windowPoint) const
{
    const QPointF topLeft(windowPoint.x(), height() - windowPoint.y());
    return std::any_of(screens.begin(), screens.end(), [&](const QRectF& screen) { return screen.contains(topLeft); });
}

bool ScreenSpace::meetsScreen(const QRectF& windowRect) const
{
    const QRectF topLeft(windowRect.x(), height() - windowRect.y() - windowRect.height(), windowRect.width(),
        windowRect.height());
    return std::any_of(
        screens.begin(), screens.end(), [&](const QRectF& screen) { return screen.intersects(topLeft); });
}

ScreenSpace ScreenSpace::current()
{
    ScreenSpace space;
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return space;
    QList<QScreen*> all = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary) {
        // height() reads the first entry, so the primary has to lead whatever order Qt lists.
        all.removeAll(primary);
        all.prepend(primary);
        space.ratio = primary->devicePixelRatio();
    }
    for (const QScreen* screen : all)
        space.screens.append(QRectF(screen->geometry()));
    return space;
}
