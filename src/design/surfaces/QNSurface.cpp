/*
 * Both surfaces resolve their token colours in paintStep into stored members, and paintEvent only
 * draws what was stored. The base class runs paintStep under the widget's effective look, and
 * ready() comes last in each constructor because it calls paintStep at once, which reads the
 * radius and tone.
 */
#include "design/surfaces/QNSurface.h"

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
    // The fill stays out of m_style, whose background is kept transparent, so layerStyle() reports
    // only shape and border. paintEvent joins the two in a copy.
    m_fill = QN::raised().resolved();
    m_style.background = Qt::transparent;
    m_style.cornerRadius = m_radius;
    // With a radius of 0 the border keeps its default width of 0, so square glass has no outline.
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

QNCard* QNCard::glass(qreal radius, QWidget* parent)
{
    auto* card = new QNCard(radius, parent);
    // The constructor has already painted the card as a panel; this paints it again as glass.
    card->setTone(Tone::glass);
    return card;
}

void QNCard::setTone(Tone tone)
{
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
