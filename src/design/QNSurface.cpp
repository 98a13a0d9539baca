/*
 * Supplies translucent overlay colours and two rounded surfaces to put content on. Both surfaces
 * resolve their tokens into a layer style in paintStep, and paintEvent only draws what is stored
 * there.
 */
#include "design/QNSurface.h"

namespace QNBlend {

// Built on first use and kept until the program ends, so callers may hold the reference.
const QNColor& glass()
{
    static const QNColor c = QN::rgb(0xFFFFFF, 0.05);
    return c;
}

const QNColor& glassEdge()
{
    static const QNColor c = QN::rgb(0xFFFFFF, 0.12);
    return c;
}

const QNColor& toolbar()
{
    static const QNColor c(QColor::fromRgbF(7 / 255.f, 8 / 255.f, 13 / 255.f, 0.55f));
    return c;
}

const QNColor& hairline()
{
    static const QNColor c = QN::rgb(0xFFFFFF, 0.08);
    return c;
}

} // namespace QNBlend

QNGlassView::QNGlassView(qreal radius, bool, QWidget* parent)
    : QNKitView<QWidget>(parent)
    , m_radius(radius)
{
    setProperty("qnLayerBacked", true);
    m_style.cornerRadius = radius;
    ready();
}

void QNGlassView::paintStep()
{
    // The fill is kept apart from m_style, whose background stays transparent; paintEvent joins
    // the two in a copy.
    m_fill = QN::raised().resolved();
    m_style.background = Qt::transparent;
    m_style.cornerRadius = m_radius;
    // A square surface, with radius 0, is given no border here.
    if (m_radius > 0) {
        m_style.borderWidth = 1;
        m_style.borderColor = QN::line().resolved();
    }
}

void QNGlassView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QNLayerStyle fill = m_style;
    fill.background = m_fill;
    QNKit::drawLayer(p, QRectF(rect()), fill);
}

QNCard::QNCard(qreal radius, QWidget* parent)
    : QNKitView<QWidget>(parent)
    , m_radius(radius)
{
    setProperty("qnLayerBacked", true);
    ready();
}

void QNCard::setTone(Tone tone)
{
    // The stored style still holds the old tone's colours, so the new tone shows only after the
    // look is worked out again.
    m_tone = tone;
    repaintLook();
}

void QNCard::paintStep()
{
    m_style.cornerRadius = m_radius;
    m_style.borderWidth = 1;
    switch (m_tone) {
    case Tone::panel:
        m_style.background = QN::panel().resolved();
        m_style.borderColor = QN::line().resolved();
        break;
    case Tone::raised:
        m_style.background = QN::raised().resolved();
        m_style.borderColor = QN::line().resolved();
        break;
    case Tone::sunken:
        m_style.background = QN::sunken().resolved();
        m_style.borderColor = QN::line().resolved();
        break;
    // The one tone that draws on the blend palette instead of the kit's surface tokens.
    case Tone::glass:
        m_style.background = QNBlend::glass().resolved();
        m_style.borderColor = QNBlend::glassEdge().resolved();
        break;
    }
}

void QNCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QNKit::drawLayer(p, QRectF(rect()), m_style);
}
