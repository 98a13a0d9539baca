/*
 * Builds a group heading from an overline label and, when a trailing view is given, a stretch that
 * pushes that view to the far end.
 */
#include "design/controls/QNSectionHeader.h"

#include "design/surfaces/QNViews.h"
#include "design/tokens/QNType.h"

#include <QHBoxLayout>
#include <QLabel>

QNSectionHeader::QNSectionHeader(const QString& title, QWidget* trailing, QWidget* parent)
    : QWidget(parent)
    , m_trailing(trailing)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_title = overlineLabel(title);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    if (trailing) {
        row->addStretch(1);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
}

QLabel* QNSectionHeader::overlineLabel(const QString& title)
{
    const QNStyledText over = QNType::overlineText(title, QN::text3());
    QFont font = over.font;
    // QLabel takes letter spacing only through its font, so the style's kern is set on a copy of
    // the font as an absolute distance, not a percentage.
    font.setLetterSpacing(QFont::AbsoluteSpacing, over.kern);
    auto* label = new QNLabel(over.text, font, QN::text3());
    label->setAccessibleName(title);
    return label;
}
