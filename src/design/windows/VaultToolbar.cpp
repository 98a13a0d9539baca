/*
 * Builds the main bar from two inner layouts with a stretch between them, puts the app header
 * first in the leading one and paints its own ground. Screens add their widgets through the
 * layouts after construction. The hairline lies outside the layout and follows the bar's size in
 * resizeEvent.
 */
#include "design/windows/VaultToolbar.h"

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

VaultToolbar::VaultToolbar(const QString& appName, QWidget* parent)
    : QWidget(parent)
{
    const QString name = appName.isEmpty() ? QApplication::applicationDisplayName() : appName;
    setFixedHeight(int(QNWindow::toolbarHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the hairline's row free, so widgets are centred in the 45
    // points above it.
    row->setContentsMargins(82, 0, int(QNSpace::m), 1);
    row->setSpacing(0);
    m_leading = new QHBoxLayout;
    m_leading->setSpacing(int(QNSpace::s));
    m_trailing = new QHBoxLayout;
    m_trailing->setSpacing(int(QNSpace::s));
    row->addLayout(m_leading);
    row->addSpacing(int(QNSpace::m));
    row->addStretch(1);
    row->addLayout(m_trailing);

    // A missing logo becomes a null pixmap, not nullopt, so the header shows no picture instead of
    // the window icon.
    m_header = new QNAppHeader(name, QPixmap::fromImage(AppLogo::image(QStringLiteral("vault")).value_or(QImage())));
    m_header->setToolTip(name);
    m_leading->addWidget(m_header, 0, Qt::AlignVCenter);
    // The layout adds its own gap of s before the next widget; together they make m after the
    // header.
    m_leading->addSpacing(int(QNSpace::m - QNSpace::s));

    m_rule = new Hairline(false, this);
}

void VaultToolbar::paintEvent(QPaintEvent*)
{
    // Fixed colours of the deep palette: the same in either appearance.
    QPainter p(this);
    p.fillRect(rect(), QNBlend::toolbar().resolved());
}

void VaultToolbar::resizeEvent(QResizeEvent*)
{
    m_rule->setGeometry(0, height() - 1, width(), 1);
}

void VaultToolbar::mousePressEvent(QMouseEvent* e)
{
    QNWindow::moveOnPress(this, e);
    QWidget::mousePressEvent(e);
}

