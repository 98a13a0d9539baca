/*
 * Shows a symbol centred on a square whose corner radius and glyph size both follow from the edge
 * length. The alert flag picks the glyph's colour at construction and the ground's in paintStep().
 */
#include "app/views/IconTile.h"

#include "app/views/SymbolView.h"
#include "design/tokens/QNType.h"

#include <QGridLayout>
#include <cmath>

IconTile::IconTile(const QString& symbol, qreal size, bool alert, QWidget* parent)
    : QNKitView<QWidget>(parent)
    , m_alert(alert)
    , m_icon(new SymbolView(symbol, glyphFor(size), alert ? QN::warn() : QN::accentText(), this))
{
    const int side = int(std::lround(size));
    setFixedSize(side, side);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_icon, 0, 0, Qt::AlignCenter);
    m_style.cornerRadius = radiusFor(size);
    ready();
}

void IconTile::setSymbol(const QString& name)
{
    m_icon->setSymbol(name);
}

// The bounds belong to the larger step: 44 takes the small radius, 43 and 30 the control radius,
// 29 the tiny one.
qreal IconTile::radiusFor(qreal side)
{
    if (side >= 44)
        return QNRadius::small;
    if (side >= 30)
        return QNRadius::control;
    return QNRadius::tiny;
}

qreal IconTile::glyphFor(qreal size)
{
    // For an edge of 30 this is 12.6, rounded to 13.
    return std::round(0.42 * size);
}

void IconTile::paintStep()
{
    m_style.background = m_alert ? QN::warn().withAlpha(0.14).resolved() : QN::accentSoft().resolved();
}

void IconTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QNKit::drawLayer(p, QRectF(rect()), m_style);
}
