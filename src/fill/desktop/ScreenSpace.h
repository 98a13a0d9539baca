#pragma once
// The one place where filling turns the desktop's positions into its own space and back. The
// accessibility bus and the window manager give device pixels with the origin at the top-left
// corner of the primary screen, y growing downward; filling's rules work in points with the origin
// at the bottom-left corner of the primary screen, y growing upward. H is the bottom edge of the
// primary screen in the top-left space, and points are device pixels divided by the screen's ratio.
#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <optional>

struct ScreenSpace {
    QList<QRectF> screens; // every screen, top-left space, points; the primary one first
    double ratio = 1; // device pixels per point

    // H: the primary screen's bottom edge, top-left space.
    double height() const;
    // A rectangle of device pixels in window space; none without a screen.
    std::optional<QRectF> toWindow(const QRectF& devicePixels) const;
    // A point of window space in device pixels (to click or hit-test it).
    QPoint toDevice(const QPointF& windowPoint) const;
    // Whether a window-space point lies on some screen.
    bool onScreen(const QPointF& windowPoint) const;
    // Whether a window-space rectangle overlaps some screen.
    bool meetsScreen(const QRectF& windowRect) const;
    bool operator==(const ScreenSpace&) const = default;

    // The application's screens now.
    static ScreenSpace current();
};
