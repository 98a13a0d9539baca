/*
 * Raises a card from two sources, its own enter and leave events and a ScrollHover; both go
 * through setLifted(), which starts a movement only when the state changes.
 */
#include "app/views/LiftCard.h"

#include "design/motion/QNLayer.h"
#include "design/motion/QNMotion.h"
#include "design/surfaces/ScrollHover.h"

#include <QPointer>

LiftCard::LiftCard(QWidget* parent)
    : Card(QN::panel(), QNRadius::card, parent)
{
    // The callback may run after the card is gone; the QPointer is null by then.
    QPointer<LiftCard> self(this);
    m_hover = std::make_unique<ScrollHover>(this, [self](bool inside) {
        if (self)
            self->setLifted(inside);
    });
}

// Defined here because the header only declares ScrollHover, and unique_ptr needs the complete
// type to delete it.
LiftCard::~LiftCard() = default;

void LiftCard::setLifted(bool lifted)
{
    if (lifted == m_lifted)
        return;
    m_lifted = lifted;
    QNMotion::lift(this, lifted);
}

void LiftCard::enterEvent(QEnterEvent* event)
{
    Card::enterEvent(event);
    setLifted(true);
}

void LiftCard::leaveEvent(QEvent* event)
{
    Card::leaveEvent(event);
    setLifted(false);
}

void LiftCard::showEvent(QShowEvent* event)
{
    Card::showEvent(event);
    m_hover->attach();
}

void LiftCard::hideEvent(QHideEvent* event)
{
    Card::hideEvent(event);
    // A card that comes back is not raised: lowered at once, without the spring.
    m_lifted = false;
    if (QNLayer* layer = QNLayer::of(this)) {
        layer->remove(QStringLiteral("qn.lift"));
        layer->setTransform(QTransform());
    }
}
