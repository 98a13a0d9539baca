/*
 * Fixes a widget's thickness at one unit, lets its length stretch with the layout, and fills the
 * whole of it with a single colour when painted.
 */
#include "design/surfaces/Hairline.h"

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

Hairline::Hairline(bool vertical, QWidget* parent)
    : QWidget(parent)
{
    shape(this, vertical);
    // Mouse events over the line go to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Hairline::shape(QWidget* line, bool vertical)
{
    if (vertical) {
        line->setFixedWidth(1);
        line->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    } else {
        line->setFixedHeight(1);
        line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

void Hairline::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The colour is resolved at each paint rather than stored in the widget.
    p.fillRect(rect(), QNBlend::hairline().resolved());
}
