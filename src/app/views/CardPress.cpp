/*
 * Turns a whole view into a button. cover() makes the press a child of the view, as large as the
 * view and on top, and installs it as the view's event filter, through which it hears of resizes
 * and added children.
 */
#include "app/views/CardPress.h"

#include "design/surfaces/QNKitView.h"
#include "design/tokens/QNColor.h"

#include <QKeyEvent>
#include <QPainter>

CardPress::CardPress(const QString& label, qreal radius, QWidget* parent)
    : QAbstractButton(parent)
    , m_radius(radius)
{
    setToolTip(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

CardPress* CardPress::cover(QWidget* view, const QString& label, qreal radius)
{
    auto* press = new CardPress(label, radius, view);
    press->setGeometry(view->rect());
    press->raise();
    view->installEventFilter(press);
    return press;
}

bool CardPress::eventFilter(QObject* watched, QEvent* event)
{
    // Keeps covering the card as it is resized, and stays above content added later.
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
        setGeometry(parentWidget()->rect());
        raise();
    }
    // The view still has to handle its own event, so nothing is swallowed.
    return false;
}

void CardPress::paintEvent(QPaintEvent*)
{
    if (!hasFocus())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor ring;
    QNKit::underLook(this, [&] { ring = QN::accent().resolved(); });
    p.setPen(QPen(ring, 2));
    p.setBrush(Qt::NoBrush);
    // A pen 2 wide reaches 1 to each side of its path, so the inset of 1 keeps the ring from being
    // clipped at the edges.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), m_radius, m_radius);
}

void CardPress::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event); // Space presses a focused button here
}
