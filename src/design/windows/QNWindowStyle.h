#pragma once
// Window chrome of the maker's apps: the window style, the app header of a toolbar, and the
// floating panels (toasts outside a window, popovers) that never take focus and stay above other
// windows.
#include "design/display/QNImageView.h"
#include "design/surfaces/QNSurface.h"
#include "design/surfaces/QNViews.h"

#include <QPointF>
#include <QRectF>
#include <QRegion>

#include <functional>

class QMouseEvent;

namespace QNWindow {
// The height the kit's toolbars take at the top of a styled window.
constexpr qreal toolbarHeight = 46;

// A see-through window on a desktop that does not blend windows (a window manager without a
// compositor) would show its see-through parts black: there it keeps only `shape` (window
// coordinates), asked again whenever it shows or resizes and whenever its children come, go,
// move or resize. With a compositor the window stays whole.
void clipToShape(QWidget* window, std::function<QRegion()> shape);
// A rounded rectangle as a region.
QRegion roundedRegion(const QRect& rect, qreal radius);
// Window ground in the background token (kept right across appearance changes), content that
// reaches the window's edges, and a window that moves when its background is dragged. The title
// bar stays the desktop's own: a Linux window manager draws it and it cannot be made clear.
void style(QWidget* window);
// A left press on `part` (a window, or a bar of one) starts the desktop's move of its window; true
// when it did.
bool moveOnPress(QWidget* part, const QMouseEvent* press);
} // namespace QNWindow

// A frameless tool window above other windows that never takes focus, shown without activating
// the application. Frames are given with the origin at the bottom left (see WindowPlacement).
class QNFloatingPanel : public QWidget {
    Q_OBJECT
public:
    explicit QNFloatingPanel(const QSize& size, bool takesClicks = false, QWidget* parent = nullptr);

    bool takesClicks() const { return m_takesClicks; }
    void setTakesClicks(bool takes);
    QRectF frame() const;
    void setFrame(const QRectF& frame);
    // Shows the panel without activating the application; nothing while OffScreen is on.
    void orderFront();

private:
    bool m_takesClicks;
};

class QNAppHeader : public QWidget {
    Q_OBJECT
public:
    explicit QNAppHeader(const QString& name, const std::optional<QPixmap>& icon = std::nullopt, qreal size = 20,
        QWidget* parent = nullptr);
    QNImageView* imageView() const { return m_image; }
    QNLabel* nameLabel() const { return m_name; }

private:
    QNImageView* m_image;
    QNLabel* m_name;
};

class QNPopoverPanel : public QNFloatingPanel {
    Q_OBJECT
public:
    explicit QNPopoverPanel(const QSize& size, QWidget* parent = nullptr);

    // The glass into which callers put their content.
    QNGlassView* surface() const { return m_surface; }
    // Places the panel at a wanted frame (bottom-left screen coordinates), clamped 8 points inside
    // the free part of the screen it lies on (the main screen when none), and pops it in from an
    // anchor in unit coordinates of the surface (y up).
    void show(const QRectF& at, QPointF from = {0.5, 1});

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QNGlassView* m_surface;
};
