/*
 * Lays out a fixed-height bar as one row: two inner layouts, pushed apart by a stretch, that
 * callers can still reach and fill later. The hairline stands outside the row, so resizeEvent
 * places it by hand at each new size.
 */
#include "design/windows/QNToolbar.h"

#include "design/display/QNNotice.h"
#include "design/surfaces/QNViews.h"
#include "design/windows/QNWindowStyle.h"

#include <QMouseEvent>
#include <QWindow>

QNToolbar::QNToolbar(
    const QList<QWidget*>& leading, const QList<QWidget*>& trailing, bool trafficLights, QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(trafficLights ? 80 : 16, 0, 12, 0);
    row->setSpacing(0);
    m_leading = new QHBoxLayout;
    m_leading->setSpacing(8);
    for (QWidget* w : leading)
        m_leading->addWidget(w, 0, Qt::AlignVCenter);
    m_trailing = new QHBoxLayout;
    m_trailing->setSpacing(8);
    for (QWidget* w : trailing)
        m_trailing->addWidget(w, 0, Qt::AlignVCenter);
    row->addLayout(m_leading);
    // The stretch can shrink to nothing in a narrow window; this fixed gap is what then still
    // parts the groups.
    row->addSpacing(12);
    row->addStretch(1);
    row->addLayout(m_trailing);
    m_line = new QNDivider(false, this);
}

void QNToolbar::resizeEvent(QResizeEvent*)
{
    m_line->setGeometry(0, height() - 1, width(), 1);
}

void QNToolbar::mousePressEvent(QMouseEvent* e)
{
    QNWindow::moveOnPress(this, e);
    QWidget::mousePressEvent(e);
}
