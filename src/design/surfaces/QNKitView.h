#pragma once
// What every view of the kit shares: it paints its colours under its own appearance, at creation,
// on its state changes and on every appearance change (its own, a parent's or the application's).
#include "design/tokens/QNColor.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>
#include <functional>
#include <optional>

// The colours and shape a kit view draws behind its content, resolved by its last paint.
struct QNLayerStyle {
    QColor background = Qt::transparent;
    qreal borderWidth = 0;
    QColor borderColor = Qt::transparent;
    qreal cornerRadius = 0;
    bool operator==(const QNLayerStyle&) const = default;
};

namespace QNKit {

// The event a kit view receives when its effective appearance may have changed.
QEvent::Type lookChangedEvent();
// Sends it to a widget and everything below it.
void notifyTree(QWidget* root);
// Sends it to every widget of the application.
void notifyAll();
// Sends it on every change of the application's appearance (to every widget) and on every
// QN::setLook (to that widget's tree). Idempotent; each kit view starts it when it is ready.
void watchAppearance();
// Draws a layer style over rect: the rounded background, then the border inside the edge.
void drawLayer(QPainter& painter, const QRectF& rect, const QNLayerStyle& style);
// Runs body under the widget's effective appearance.
void underLook(const QWidget* widget, const std::function<void()>& body);
// Whether an event may have changed, or is the last moment to catch a change of, a widget's
// effective appearance without anyone telling it: a widget built before it was put under a window
// with a look of its own learns of that window only when it is polished, shown or painted there
// (Qt tells the moved widget alone of a new parent, not the widgets inside it).
bool mayMeetNewLook(QEvent::Type type);
// Makes a plain Qt widget resolve its kit colours as a kit view does: paint runs under the widget's
// effective appearance now, and again whenever that appearance is not the one it last ran under.
// The follower belongs to the widget.
void followLook(QWidget* widget, std::function<void(QWidget* widget)> paint);

} // namespace QNKit

template <class Base> class QNKitView : public Base {
public:
    using Base::Base;

    // How many times the view has painted: tests use it to see a repaint happen.
    int paintCount() const { return m_paints; }
    QNLook look() const { return QN::effectiveLook(this); }

protected:
    // Computes the view's colours under its appearance. Runs inside underLook.
    virtual void paintStep() = 0;

    // Marks construction finished and paints for the first time. Events that arrive while a
    // derived constructor still runs must not reach paintStep.
    void ready()
    {
        QN::installAppearance();
        QNKit::watchAppearance();
        m_ready = true;
        repaintLook();
    }

    void repaintLook()
    {
        if (!m_ready)
            return;
        ++m_paints;
        m_painted = QN::effectiveLook(this);
        QN::withLook(*m_painted, [this] { paintStep(); });
        this->update();
    }

    bool event(QEvent* e) override
    {
        if (e->type() == QNKit::lookChangedEvent()) {
            repaintLook();
            return true;
        }
        // Built apart and then put under a window of another look: catch up before painting.
        if (m_ready && QNKit::mayMeetNewLook(e->type()) && m_painted != QN::effectiveLook(this))
            repaintLook();
        const bool result = Base::event(e);
        if (e->type() == QEvent::ParentChange)
            repaintLook();
        return result;
    }

private:
    bool m_ready = false;
    int m_paints = 0;
    std::optional<QNLook> m_painted; // the look of the last paintStep
};

// A colour that moves to each new value over a short time (hover changes fade in), or jumps.
class QNColorFade : public QObject {
public:
    explicit QNColorFade(QWidget* owner);
    // The value the fade ends at.
    QColor target() const { return m_target; }
    // The value drawn now.
    QColor current() const { return m_current; }
    void set(const QColor& color, double seconds);

private:
    QWidget* m_owner;
    QColor m_target = Qt::transparent;
    QColor m_current = Qt::transparent;
    class QVariantAnimation* m_animation = nullptr;
};
