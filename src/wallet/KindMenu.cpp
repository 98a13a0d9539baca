/*
 * The style draws the closed control with its text and icon cleared, then the symbol and the name
 * are painted by hand inside the style's edit field. Painting and the public name rectangle use
 * the same geometry, so the room reported is the room drawn in.
 */
#include "wallet/KindMenu.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace {

// Between the symbol and the name.
constexpr int gap = 6;

} // namespace

QRect KindMenu::field() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
}

QRect KindMenu::nameRoom() const
{
    const QRect whole = field();
    // With an icon 16 wide, the name starts 22 from the field's leading edge; a field narrower
    // than that gives a width of 0, not a negative one.
    const int symbol = iconSize().width() + gap;
    // Laid out leading to trailing, then mirrored for a right-to-left interface.
    const QRect logical(whole.left() + symbol, whole.top(), std::max(0, whole.width() - symbol), whole.height());
    return QStyle::visualRect(layoutDirection(), whole, logical);
}

void KindMenu::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QString name = option.currentText;
    const QIcon symbol = option.currentIcon;
    option.currentText.clear();
    option.currentIcon = QIcon();
    p.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect whole = field();
    symbol.paint(&p, QStyle::alignedRect(layoutDirection(), Qt::AlignLeading | Qt::AlignVCenter, iconSize(), whole));
    const QRect room = nameRoom();
    p.setPen(palette().color(QPalette::Text));
    p.setFont(font());
    p.drawText(room, int(Qt::AlignLeading | Qt::AlignVCenter), fontMetrics().elidedText(name, Qt::ElideRight, room.width()));
}
