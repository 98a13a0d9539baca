/*
 * Gives plain widgets their window behaviour and builds the floating panels. Behaviour is added
 * from outside, by event filters that the window owns as children: one paints the ground and
 * starts window moves, the other masks the window to a shape. The panels work in bottom-left
 * coordinates and leave the conversion to WindowPlacement. A popover is placed first, then shown,
 * then animated.
 */
#include "design/windows/QNWindowStyle.h"

#include "design/windows/OffScreen.h"
#include "design/motion/QNMotion.h"
#include "design/windows/WindowPlacement.h"
#include "design/tokens/QNType.h"
#include "platform_gui/Compositing.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

namespace {

// Keeps a see-through window clipped to its shape while the desktop does not blend windows.
class ShapeClipper : public QObject {
    Q_OBJECT
public:
    ShapeClipper(QWidget* window, std::function<QRegion()> shape)
        : QObject(window)
        , m_window(window)
        , m_shape(std::move(shape))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ChildAdded:
            // Child widgets join the watch as they are added to the window, so that their own
            // show, hide, move and resize events lead to a new clip. Only direct children are
            // watched, not what lies inside them.
            if (watched == m_window) {
                QObject* child = static_cast<QChildEvent*>(event)->child();
                if (child->isWidgetType())
                    child->installEventFilter(this);
            }
            clip();
            break;
        case QEvent::ChildRemoved:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Resize:
        case QEvent::Move:
            // The mask is in window coordinates, so moving the window itself leaves it right; a
            // moved child can change the shape.
            if (watched == m_window && event->type() == QEvent::Move)
                break;
            clip();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void clip()
    {
        if (OffScreen::on() || !m_window->isVisible())
            return;
        // Asked at each clip, so a mask set earlier is taken off again once the desktop starts to
        // blend windows.
        if (Compositing::active()) {
            if (!m_window->mask().isEmpty())
                m_window->clearMask();
            return;
        }
        const QRegion shape = m_shape();
        // An empty shape leaves the present mask alone, and an unchanged one is not set again.
        if (!shape.isEmpty() && shape != m_window->mask())
            m_window->setMask(shape);
    }

    QWidget* m_window;
    std::function<QRegion()> m_shape;
};

// Keeps a styled window's ground in the background token and moves the window when its own
// background (not a control on it) is dragged. It has its own meta-object, so that looking for it
// among a window's children finds only a styler and never another child (a layout, a layer).
class WindowStyler : public QObject {
    Q_OBJECT
public:
    explicit WindowStyler(QWidget* window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
        paint();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != m_window)
            return false;
        // The token resolves against the window's effective look, so a new parent calls for a new
        // colour just as a change of look does.
        if (e->type() == QNKit::lookChangedEvent() || e->type() == QEvent::ParentChange)
            paint();
        // A press reaches the window when no child has accepted it. It is swallowed if a move
        // starts; other buttons go on to the window as usual.
        if (e->type() == QEvent::MouseButtonPress)
            return QNWindow::moveOnPress(m_window, static_cast<QMouseEvent*>(e));
        return false;
    }

private:
    void paint()
    {
        QPalette pal = m_window->palette();
        pal.setColor(QPalette::Window, QN::background().resolve(QN::effectiveLook(m_window)));
        m_window->setPalette(pal);
        m_window->setAutoFillBackground(true);
    }
    QWidget* m_window;
};

} // namespace

namespace QNWindow {

void style(QWidget* window)
{
    if (!window)
        return;
    QN::installAppearance();
    window->setProperty("qnFullSizeContent", true);
    window->setProperty("qnMovableByBackground", true);
    // Makes a second call on the same window harmless: two stylers would both answer each press.
    if (!window->findChild<WindowStyler*>(QString(), Qt::FindDirectChildrenOnly))
        new WindowStyler(window);
}

void clipToShape(QWidget* window, std::function<QRegion()> shape)
{
    // The window owns the clipper. Each call adds another one, and two with different shapes would
    // keep replacing each other's mask, so call this once per window.
    new ShapeClipper(window, std::move(shape));
}

bool moveOnPress(QWidget* part, const QMouseEvent* press)
{
    // The handle is null until the window has its native counterpart; a press before that moves
    // nothing.
    QWindow* handle = part->window()->windowHandle();
    if (press->button() != Qt::LeftButton || !handle)
        return false;
    handle->startSystemMove();
    return true;
}

QRegion roundedRegion(const QRect& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), radius, radius);
    // The curve becomes a polygon with its corners rounded to whole points, as a region holds no
    // fractions.
    return QRegion(path.toFillPolygon().toPolygon());
}

} // namespace QNWindow

QNFloatingPanel::QNFloatingPanel(const QSize& size, bool takesClicks, QWidget* parent)
    : QWidget(parent,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
            | (takesClicks ? Qt::WindowFlags() : Qt::WindowTransparentForInput))
    , m_takesClicks(takesClicks)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    resize(size);
}

void QNFloatingPanel::setTakesClicks(bool takes)
{
    m_takesClicks = takes;
    // Qt hides a visible window when its flags change, so a panel on screen needs orderFront again
    // after this.
    setWindowFlag(Qt::WindowTransparentForInput, !takes);
}

QRectF QNFloatingPanel::frame() const
{
    return WindowPlacement::fromQt(geometry());
}

void QNFloatingPanel::setFrame(const QRectF& frame)
{
    setGeometry(WindowPlacement::toQt(frame));
}

void QNFloatingPanel::orderFront()
{
    if (OffScreen::on())
        return;
    QWidget::show();
    raise();
}

QNAppHeader::QNAppHeader(const QString& name, const std::optional<QPixmap>& icon, qreal size, QWidget* parent)
    : QWidget(parent)
    , m_image(new QNImageView)
    , m_name(new QNLabel(name, QNType::bodyStrong(), QN::text()))
{
    const int side = int(std::lround(size));
    QPixmap picture;
    // A given icon wins even if its pixmap is null; only nullopt falls back to the application's
    // icon.
    if (icon)
        picture = *icon;
    else if (!QApplication::windowIcon().isNull())
        picture = QApplication::windowIcon().pixmap(side, side);
    m_image->setPicture(picture);
    m_image->setFixedSize(side, side);
    m_image->setAccessibleName(QString());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Both widgets were made without a parent; adding them to the row hands them to this header.
    row->addWidget(m_image, 0, Qt::AlignVCenter);
    row->addWidget(m_name, 0, Qt::AlignVCenter);
    setAccessibleName(name);
}

QNPopoverPanel::QNPopoverPanel(const QSize& size, QWidget* parent)
    : QNFloatingPanel(size, true, parent)
    , m_surface(new QNGlassView(14, false, this))
{
    // A resize made while the panel is hidden brings no resize event until it is shown, so the
    // surface gets its first size here.
    m_surface->setGeometry(rect());
}

void QNPopoverPanel::resizeEvent(QResizeEvent* e)
{
    QNFloatingPanel::resizeEvent(e);
    m_surface->setGeometry(rect());
}

void QNPopoverPanel::show(const QRectF& at, QPointF from)
{
    QScreen* screen = nullptr;
    // The first screen that overlaps the wanted frame is taken, even if a later one holds more of
    // it.
    for (QScreen* s : QGuiApplication::screens()) {
        if (WindowPlacement::screenFrame(s).intersects(at)) {
            screen = s;
            break;
        }
    }
    if (!screen)
        screen = WindowPlacement::mainScreen();
    setFrame(WindowPlacement::clamp(at, screen));
    orderFront();
    QNMotion::popIn(m_surface, from);
}

#include "QNWindowStyle.moc"
