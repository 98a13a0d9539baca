/*
 * Builds a small, quiet button that shows its title again as the tooltip.
 */
#include "design/LinkButton.h"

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

// The role parameter has no name and is not read, so two calls that differ only in role give the
// same kind of button.
QNButton* linkButton(const QString& title, QNType::Role, QWidget* parent)
{
    auto* button = new QNButton(title, QNButton::Kind::quiet, QNButton::Size::small, {}, parent);
    button->setToolTip(title);
    return button;
}
