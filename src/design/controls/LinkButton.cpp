/*
 * Builds a text button styled as a link, leaving all painting and pointer handling to QNButton.
 */
#include "design/controls/LinkButton.h"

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

QNButton* linkButton(const QString& title, QNType::Role, QWidget* parent)
{
    // The empty braces mean no symbol. A given parent owns the button; without one, the caller
    // does.
    auto* button = new QNButton(title, QNButton::Kind::quiet, QNButton::Size::small, {}, parent);
    button->setToolTip(title);
    return button;
}
