/*
 * Each scroll bar movement of the nearest enclosing scroll area leads to check(), which compares
 * the pointer with the view's visible region and passes the answer to the callback. attach() must
 * be called to start this, and again after the view moves to another scroll area.
 */
#include "design/surfaces/ScrollHover.h"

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
    // The region is in the view's own coordinates and is clipped by its ancestors, so a part
    // scrolled out of sight does not count.
    return view->visibleRegion().contains(view->mapFromGlobal(pointer()));
}
} // namespace

ScrollHover::ScrollHover(QWidget* view, std::function<void(bool)> changed)
    : m_view(view)
    , m_changed(std::move(changed))
{ }

ScrollHover::~ScrollHover()
{
    // The connections have no receiver object that would end them, and their lambdas hold this, so
    // a later scroll would call into a destroyed object.
    for (const auto& c : m_watching)
        QObject::disconnect(c);
}

void ScrollHover::setPointerForTesting(std::optional<std::function<QPoint()>> p)
{
    testPointer() = std::move(p);
}

void ScrollHover::attach()
{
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
    // Repeated equal answers are passed on too, and a destroyed view reports false.
    if (m_changed)
        m_changed(pointerOver(m_view));
}

