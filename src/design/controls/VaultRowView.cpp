/*
 * Paints the backdrop of a list row from two flags, selection and hover, and hands the selection
 * down to the lit tiles among its descendants. painted() reduces the flags to one state in which
 * selection wins, and both the colour and the painting follow from it. Hover arrives from the
 * row's own enter and leave events and from a ScrollHover helper; both routes end in setHovered(),
 * which repaints only on a change.
 */
#include "design/controls/VaultRowView.h"

#include "design/controls/VaultLitTile.h"
#include "design/tokens/AppLogo.h"
#include "design/tokens/QNBlend.h"
#include "design/motion/QNMotion.h"
#include "design/tokens/QNTone.h"
#include "design/display/QNNotice.h"
#include "design/windows/QNWindowStyle.h"
#include "design/tokens/QNSymbol.h"
#include "design/surfaces/QNViews.h"
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWindow>
#include <cmath>

VaultRowView::VaultRowView(QWidget* parent)
    : QNKitView<QWidget>(parent)
{
    setAttribute(Qt::WA_Hover);
    ready();
}

ScrollHover& VaultRowView::hover()
{
    // Made on first use and owned by the row, since its callback captures the row.
    if (!m_hover)
        m_hover = std::make_unique<ScrollHover>(this, [this](bool over) { setHovered(over); });
    return *m_hover;
}

void VaultRowView::setSelected(bool selected)
{
    const bool changed = selected != m_selected;
    m_selected = selected;
    // Runs even when the flag is unchanged, so tiles that missed an earlier call are brought into
    // line.
    lightTiles();
    if (changed)
        update();
}

void VaultRowView::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    update();
}

VaultRowView::Painted VaultRowView::painted() const
{
    if (m_selected)
        return Painted::selection;
    return m_hovered ? Painted::hover : Painted::nothing;
}

QRectF VaultRowView::paintedRect() const
{
    // A row of 300 by 40 paints 288 by 38, which leaves a gap of 2 between the fills of adjoining
    // rows.
    return QRectF(rect()).adjusted(6, 1, -6, -1);
}

QColor VaultRowView::paintedColor() const
{
    switch (painted()) {
    case Painted::selection:
        return m_selection;
    case Painted::hover:
        return m_hoverFill;
    case Painted::nothing:
        break;
    }
    return Qt::transparent;
}

void VaultRowView::lightTiles()
{
    QList<QObject*> walk(children().begin(), children().end());
    while (!walk.isEmpty()) {
        QObject* o = walk.takeFirst();
        // VaultLitTile is not a QObject, so the cast has to be a dynamic_cast. Children of a tile
        // are skipped; how they light up is left to the tile.
        if (auto* tile = dynamic_cast<VaultLitTile*>(o)) {
            tile->setLit(m_selected);
            continue;
        }
        if (o->isWidgetType()) {
            const auto below = o->children();
            walk = QList<QObject*>(below.begin(), below.end()) + walk; // depth first
        }
    }
}

void VaultRowView::paintStep()
{
    m_selection = QN::accentSoft().resolved();
    m_hoverFill = QN::hover().resolved();
}

void VaultRowView::paintEvent(QPaintEvent*)
{
    if (painted() == Painted::nothing)
        return;
    QPainter p(this);
    QNLayerStyle s;
    s.background = paintedColor();
    s.cornerRadius = QNRadius::control;
    QNKit::drawLayer(p, paintedRect(), s);
}

void VaultRowView::enterEvent(QEnterEvent* e)
{
    QNKitView<QWidget>::enterEvent(e);
    setHovered(true);
}

void VaultRowView::leaveEvent(QEvent* e)
{
    QNKitView<QWidget>::leaveEvent(e);
    setHovered(false);
}

bool VaultRowView::event(QEvent* e)
{
    const bool result = QNKitView<QWidget>::event(e);
    switch (e->type()) {
    case QEvent::ChildAdded:
        // A child added by its constructor is not yet what it will be: look again once it is.
        lightTiles();
        // With the row as context object, the delayed call is dropped if the row is deleted first.
        QTimer::singleShot(0, this, &VaultRowView::lightTiles);
        break;
    case QEvent::ParentChange:
    case QEvent::Show:
        hover().attach();
        // A row taken out of its parent may get no leave event, so its hover is cleared here.
        if (!parentWidget())
            setHovered(false);
        break;
    case QEvent::Hide:
        setHovered(false);
        break;
    default:
        break;
    }
    return result;
}
