/*
 * Tells a callback whether the pointer is over a view, and does so again whenever the surrounding
 * scroll area moves, since content can slide under a pointer that stays still.
 */
#include "design/ScrollHover.h"

#include "design/AppLogo.h"
#include "design/QNBlend.h"
#include "design/QNMotion.h"
#include "design/QNTone.h"
#include "design/QNNotice.h"
#include "design/QNWindowStyle.h"
#include "design/QNSymbol.h"
#include "design/QNViews.h"
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWindow>
#include <cmath>

namespace {
std::optional<std::function<QPoint()>>& testPointer()
{
    static std::optional<std::function<QPoint()>> p;
    return p;
}

QPoint pointer()
{
    return testPointer() ? (*testPointer())() : QCursor::pos();
}

bool pointerOver(QWidget* view)
{
    if (!view || !view->window() || !view->isVisible())
        return false;
    // The visible region leaves out what ancestors clip, so a row scrolled out of its viewport
    // does not count as hovered.
    return view->visibleRegion().contains(view->mapFromGlobal(pointer()));
}
} // namespace

ScrollHover::ScrollHover(QWidget* view, std::function<void(bool)> changed)
    : m_view(view)
    , m_changed(std::move(changed))
{ }

// The lambdas capture this and have no receiver object to end them, so a scroll after destruction
// would call into freed memory without this.
ScrollHover::~ScrollHover()
{
    for (const auto& c : m_watching)
        QObject::disconnect(c);
}

void ScrollHover::setPointerForTesting(std::optional<std::function<QPoint()>> p)
{
    testPointer() = std::move(p);
}

void ScrollHover::attach()
{
    // Old connections go first, so attaching again after a change of parent does not report each
    // scroll twice.
    for (const auto& c : m_watching)
        QObject::disconnect(c);
    m_watching.clear();
    if (!m_view)
        return;
    QAbstractScrollArea* area = nullptr;
    for (QWidget* w = m_view->parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QAbstractScrollArea*>(w);
    if (!area)
        return;
    // The scroll bars' values are the scrolled content's bounds: they move on every scroll.
    for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()})
        m_watching << QObject::connect(bar, &QScrollBar::valueChanged, [this] { check(); });
}

void ScrollHover::check()
{
    // Runs on every check, not just on a change; a null or hidden view reports false.
    if (m_changed)
        m_changed(pointerOver(m_view));
}

