/*
 * Draws the floating button and turns mouse presses into either a click or a move. Press, drag and
 * release share two fields: the point the next movement is measured from, and whether the press
 * has become a drag. The release reads the second to choose between calling the engine, handing
 * the button to the dock and saving the new place. Places are kept in the settings as text holding
 * the top left corner, which show() reads back when it is given no point.
 */
#include "fill/reach/Floater.h"

#include "app/launch/AppConfig.h"
#include "app/views/SymbolView.h"
#include "text/VaultL.h"
#include "design/windows/OffScreen.h"
#include "design/tokens/QNColor.h"
#include "design/surfaces/QNKitView.h"
#include "design/motion/QNMotion.h"
#include "design/surfaces/QNSurface.h"
#include "platform/SharedSettings.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <cmath>

namespace {

// The accent wash behind the lock, clear while idle; it takes its colour under its own appearance.
class Wash : public QWidget {
public:
    using QWidget::QWidget;
    bool lit = false;
    QColor color() const { return lit ? QN::accentSoft().resolve(QN::effectiveLook(this)) : QColor(Qt::transparent); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color());
        painter.drawRoundedRect(QRectF(rect()), Floater::radius, Floater::radius);
    }
};

} // namespace

Floater::Floater(Services services, QWidget* parent)
    : GlassPopover(radius, false, parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("floater"));
    setFixedSize(side, side);
    auto* stack = new QGridLayout(glass());
    stack->setContentsMargins(0, 0, 0, 0);
    m_wash = new Wash(glass());
    m_mark = new SymbolView(QStringLiteral("lock"), 18, QN::text2(), glass());
    m_mark->setAlignment(Qt::AlignCenter);
    // Both widgets share the one grid cell; the mark was created second, so it lies above the
    // wash.
    stack->addWidget(m_wash, 0, 0);
    stack->addWidget(m_mark, 0, 0);
    glass()->setAccessibleName(VaultL::t(QStringLiteral("Sign in with Quenor Rariv"), QStringLiteral("سجّل الدخول بـ Quenor Rariv")));
    setAccessibleName(glass()->accessibleName());
    paintLook();
}

SettingsStore& Floater::settings() const
{
    return m_services.settings ? *m_services.settings : AppConfig::defaults();
}

void Floater::setReady(bool ready)
{
    m_ready = ready;
    paintLook();
}

void Floater::paintLook()
{
    // The cast holds because the constructor puts nothing but a Wash into m_wash. Its flag is a
    // plain field, so the repaint has to be asked for below.
    static_cast<Wash*>(m_wash)->lit = m_ready;
    m_mark->setColor(m_ready ? QN::accentText() : QN::text2());
    setToolTip(m_ready ? VaultL::t(QStringLiteral("Sign in with Quenor Rariv"), QStringLiteral("سجّل الدخول بـ Quenor Rariv"))
                       : QStringLiteral("Quenor Rariv"));
    m_wash->update();
}

QColor Floater::tint() const
{
    return m_mark->tint();
}

QColor Floater::wash() const
{
    return static_cast<const Wash*>(m_wash)->color();
}

bool Floater::event(QEvent* event)
{
    // The wash resolves its colour while painting, so a change of look needs only a repaint.
    if (event->type() == QNKit::lookChangedEvent())
        m_wash->update();
    return GlassPopover::event(event);
}

QString Floater::placeText(QPointF origin)
{
    return QStringLiteral("{%1, %2}").arg(origin.x()).arg(origin.y());
}

std::optional<QPointF> Floater::placeFrom(const QString& text)
{
    // Signs, spaces and exponents are accepted: "{-12.5, 40}" gives (-12.5, 40), while "{10}" or a
    // number ending in a bare point gives none.
    static const QRegularExpression form(
        QStringLiteral(R"(^\s*\{\s*([-+]?[0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?)\s*,\s*([-+]?[0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?)\s*\}\s*$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return QPointF(match.captured(1).toDouble(), match.captured(2).toDouble());
}

void Floater::show(std::optional<QPointF> middle)
{
    QPointF origin;
    if (middle) {
        // The caller gives the centre, but the corner is what is stored: a middle of (500, 300)
        // becomes (478, 278).
        origin = *middle - QPointF(side / 2.0, side / 2.0);
        settings().setValue(placeKey, placeText(origin));
    } else if (const std::optional<QPointF> kept = placeFrom(settings().value(placeKey).toString())) {
        // A remembered place is used as it is, even off every screen.
        origin = *kept;
    } else {
        std::optional<QRect> free;
        if (m_services.mainScreen)
            free = m_services.mainScreen();
        else if (QScreen* screen = QGuiApplication::primaryScreen())
            free = screen->availableGeometry();
        const QRect area = free.value_or(QRect());
        // The lower edge at the vertical middle, 70 points in from the right edge.
        origin = QPointF(area.x() + area.width() - fromRight, area.y() + area.height() / 2.0 - side);
    }
    // Read before present() shows the panel, so the window manager is asked once for each showing
    // and not again when a visible button is only moved.
    const bool wasVisible = isVisible();
    m_onScreen = true;
    present(QRect(QPoint(qRound(origin.x()), qRound(origin.y())), QSize(side, side)));
    if (!wasVisible && !OffScreen::on() && m_services.keepOnEveryDesktop)
        m_services.keepOnEveryDesktop(this);
}

void Floater::orderOut()
{
    m_onScreen = false;
    hide();
}

void Floater::pressAt(QPointF global)
{
    m_pressedAt = global;
    m_moved = false;
    if (!OffScreen::on())
        QNMotion::press(glass());
}

void Floater::dragTo(QPointF global)
{
    if (!m_pressedAt)
        return;
    // Until the threshold is passed the start point stays put, so small steps add up: from (100,
    // 100), a move to (102, 100) does nothing, and one to (104, 100) shifts the button by all 4
    // points. After that each call moves it by the latest step. Dragging back to the start doesn't
    // make it a click again.
    const QPointF change = global - *m_pressedAt;
    if (std::hypot(change.x(), change.y()) > dragAfter)
        m_moved = true;
    if (!m_moved)
        return;
    move(pos() + change.toPoint());
    m_pressedAt = global;
}

void Floater::releaseAt()
{
    m_pressedAt.reset();
    if (!m_moved) {
        if (m_services.pressed)
            m_services.pressed();
        return;
    }
    m_moved = false;
    // Taken as QRectF for the true middle: a button at x 100 has its centre at 122, where QRect's
    // whole numbers would give 121.
    const QPointF centre = QRectF(geometry()).center();
    // A docked drop returns before the place is saved, so the remembered place is still the one
    // from before this drag.
    if (m_services.shouldDock && m_services.dock && m_services.shouldDock(centre)) {
        m_services.dock();
        orderOut();
        return;
    }
    settings().setValue(placeKey, placeText(QPointF(pos())));
}

void Floater::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressAt(event->globalPosition());
}

void Floater::mouseMoveEvent(QMouseEvent* event)
{
    // Moves without a left press need no check here, as dragTo ignores them while no start point
    // is set.
    dragTo(event->globalPosition());
}

void Floater::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        releaseAt();
}
