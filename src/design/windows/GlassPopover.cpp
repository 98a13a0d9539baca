/*
 * Shows a reusable glass panel, keeping two cases apart in present(): a hidden panel is shown,
 * laid out and popped in, while a visible one just takes its new frame.
 */
#include "design/windows/GlassPopover.h"

#include "design/motion/QNMotion.h"
#include "design/windows/OffScreen.h"
#include "design/windows/QNWindowStyle.h"

#include <QVBoxLayout>

GlassPopover::GlassPopover(qreal radius, bool passesClicksThrough, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , m_passes(passesClicksThrough)
{
    // Floats over every window, on every workspace, and stays when the Rariv is not in front.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (passesClicksThrough) {
        setWindowFlag(Qt::WindowTransparentForInput);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    resize(320, 200);
    m_glass = new QNGlassView(radius, false, this);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_glass);
    // The lambda reads the current rect and radius at each call, so the shape isn't tied to the
    // initial 320 by 200.
    QNWindow::clipToShape(this, [this] { return QNWindow::roundedRegion(rect(), m_glass->radius()); });
}

void GlassPopover::present(const QRect& rect, QPointF anchor)
{
    // Must be read before show(), after which every call would look like a move.
    const bool wasVisible = isVisible();
    setGeometry(rect);
    update();
    if (OffScreen::on())
        return;
    show();
    raise();
    if (wasVisible)
        return;
    // Outer layout first: it sizes the glass, whose own layout then divides that space before the
    // animation starts.
    if (layout())
        layout()->activate();
    if (m_glass->layout())
        m_glass->layout()->activate();
    ++m_pops;
    QNMotion::popIn(m_glass, anchor, 0);
}
