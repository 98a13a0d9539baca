/*
 * Tells widgets that their look changed and reruns their styling under the look now in force.
 * Appearance and look observers send a private event to the widgets concerned, and a follower
 * filtering each registered widget's events answers it by calling that widget's paint callback.
 * Separate helpers draw a rounded layer and fade a colour over time.
 */
#include "design/surfaces/QNKitView.h"

#include <QApplication>
#include <QPainterPath>

namespace QNKit {

QEvent::Type lookChangedEvent()
{
    // Registered once and kept, so senders and filters compare the same number.
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void notifyTree(QWidget* root)
{
    if (!root)
        return;
    QList<QWidget*> widgets {root};
    widgets += root->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        QEvent e(lookChangedEvent());
        QCoreApplication::sendEvent(w, &e);
    }
}

void notifyAll()
{
    for (QWidget* w : QApplication::allWidgets()) {
        QEvent e(lookChangedEvent());
        QCoreApplication::sendEvent(w, &e);
    }
}

void watchAppearance()
{
    static QNObservation appearance;
    static QNObservation looks;
    // Followers call this each time one is made; only the first call with an application running
    // subscribes.
    if (appearance || !qApp)
        return;
    appearance = QN::onAppearanceChange([] { notifyAll(); });
    looks = QN::onLookSet([](QWidget* widget) { notifyTree(widget); });
}

void drawLayer(QPainter& painter, const QRectF& rect, const QNLayerStyle& style)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect, style.cornerRadius, style.cornerRadius);
    if (style.background.alpha() > 0)
        painter.fillPath(path, style.background);
    if (style.borderWidth > 0 && style.borderColor.alpha() > 0) {
        // A stroke straddles its path, so the path moves in by half the width to stay within the
        // rect: a border of 2 on a radius of 8 is drawn 1 inside with radius 7.
        const qreal half = style.borderWidth / 2;
        const QRectF inner = rect.adjusted(half, half, -half, -half);
        const qreal r = std::max<qreal>(0, style.cornerRadius - half);
        painter.setPen(QPen(style.borderColor, style.borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(inner, r, r);
    }
    painter.restore();
}

void underLook(const QWidget* widget, const std::function<void()>& body)
{
    QN::withLook(QN::effectiveLook(widget), body);
}

bool mayMeetNewLook(QEvent::Type type)
{
    return type == QEvent::Polish || type == QEvent::Show || type == QEvent::Paint;
}

namespace {

class LookFollower : public QObject {
public:
    LookFollower(QWidget* widget, std::function<void(QWidget*)> paint)
        : QObject(widget)
        , m_paint(std::move(paint))
    {
        watchAppearance();
        // The follower is the widget's child, so it needs no other owner and goes when the widget
        // does.
        widget->installEventFilter(this);
        repaint(widget);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = static_cast<QWidget*>(watched);
        const QEvent::Type type = event->type();
        // A notice or a new parent always repaints. The frequent events do so only when the
        // effective look differs from the one last painted, so ordinary paints cost just a
        // comparison.
        if (type == lookChangedEvent() || type == QEvent::ParentChange
            || (mayMeetNewLook(type) && m_painted != QN::effectiveLook(widget)))
            repaint(widget);
        return false;
    }

private:
    void repaint(QWidget* widget)
    {
        // Recorded before the callback runs, so a paint or show event raised by it finds the look
        // already current and doesn't start another round.
        m_painted = QN::effectiveLook(widget);
        QN::withLook(m_painted, [&] { m_paint(widget); });
    }

    std::function<void(QWidget*)> m_paint;
    QNLook m_painted = QNLook::light;
};

} // namespace

void followLook(QWidget* widget, std::function<void(QWidget* widget)> paint)
{
    if (widget)
        new LookFollower(widget, std::move(paint));
}

} // namespace QNKit

#include <QVariantAnimation>
#include <cmath>

QNColorFade::QNColorFade(QWidget* owner)
    : QObject(owner)
    , m_owner(owner)
{ }

void QNColorFade::set(const QColor& color, double seconds)
{
    // A fade under way stops where it is; m_current keeps the blended colour it reached, and the
    // next fade starts from there without a jump.
    if (m_animation) {
        m_animation->stop();
        m_animation->deleteLater();
        m_animation = nullptr;
    }
    m_target = color;
    if (seconds <= 0 || m_current == color) {
        m_current = color;
        m_owner->update();
        return;
    }
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(int(std::lround(seconds * 1000)));
    // Before any colour has been set m_current may be invalid, so the first fade comes up from
    // transparent.
    m_animation->setStartValue(m_current.isValid() ? m_current : QColor(Qt::transparent));
    m_animation->setEndValue(color);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_current = v.value<QColor>();
        m_owner->update();
    });
    m_animation->start();
}
