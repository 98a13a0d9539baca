/*
 * Draws a rule one pixel thick: the constructor fixes the thin side and lets the long side grow
 * with the layout, and each paint fills the widget with the hairline colour resolved at that
 * moment.
 */
#include "design/Hairline.h"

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

Hairline::Hairline(bool vertical, QWidget* parent)
    : QWidget(parent)
{
    if (vertical) {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    } else {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Qt treats the line as absent for the mouse, so clicks on it reach what lies behind.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Hairline::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QNBlend::hairline().resolved());
}
