/*
 * Builds a tag from child labels in a row and paints a pill behind them. The tone settles two
 * colours in paintStep: the background, kept for paintEvent, and the ink, which goes into the
 * label's palette and tints the icon. sizeHint works out the width that keeps the text on one
 * line.
 */
#include "design/display/VaultChip.h"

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

VaultChip::VaultChip(const QString& text, const QString& symbol, Tone tone, QWidget* parent)
    : QNKitView<QWidget>(parent)
    , m_tone(tone)
    , m_symbol(symbol)
{
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setForegroundRole(QPalette::WindowText); // the tone's ink, whatever holds the chip
    m_label->setText(text);
    m_label->setFont(QNType::label());
    m_label->setWordWrap(true);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(5);
    row->setContentsMargins(int(QNSpace::s), 0, int(QNSpace::m), 0);
    if (!symbol.isEmpty()) {
        m_icon = new QLabel(this);
        m_icon->setFixedSize(12, 12);
        row->addWidget(m_icon, 0, Qt::AlignVCenter);
    }
    row->addWidget(m_label, 1, Qt::AlignVCenter);
    setMinimumHeight(24);
    // Maximum lets a layout squeeze the chip below its hint, where the label wraps, but not
    // stretch it past the hint.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    setToolTip(text);
    setAccessibleName(text);
    m_label->setAccessibleName(text);
    ready();
}

QSize VaultChip::sizeHint() const
{
    const QSize hint = QNKitView<QWidget>::sizeHint();
    const QMargins margins = layout()->contentsMargins();
    // The 2 is slack beyond the measured text. An icon adds its own 12 and the row's spacing of 5,
    // so 17 more.
    int width = margins.left() + margins.right() + m_label->fontMetrics().horizontalAdvance(m_label->text()) + 2;
    if (m_icon)
        width += m_icon->width() + layout()->spacing();
    width = qMax(width, hint.width());
    // The height is asked for at the final width, because a wrapping label's height depends on it.
    return {width, qMax(hint.height(), heightForWidth(width))};
}

void VaultChip::paintStep()
{
    switch (m_tone) {
    case Tone::neutral:
        m_background = QN::hover().resolved();
        m_ink = QN::text2().resolved();
        break;
    case Tone::ok:
        m_background = QNTone(QNTone::ok).wash().resolved();
        m_ink = QN::okText().resolved();
        break;
    case Tone::warn:
        m_background = QNTone(QNTone::warn).wash().resolved();
        m_ink = QN::warnText().resolved();
        break;
    case Tone::accent:
        m_background = QN::accentSoft().resolved();
        m_ink = QN::accentText().resolved();
        break;
    }
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, m_ink);
    m_label->setPalette(pal);
    if (m_icon) {
        const auto image = QNSymbol::image(m_symbol, 12);
        // An unknown symbol leaves the pixmap empty, but the icon keeps its fixed 12 × 12 place in
        // the row.
        m_icon->setPixmap(image ? image->pixmap(m_ink, devicePixelRatioF()) : QPixmap());
    }
}

void VaultChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QNLayerStyle s;
    s.background = m_background;
    // The radius is that of a chip at the minimum height of 24; one made taller by wrapped text
    // keeps the same corners.
    s.cornerRadius = QNRadius::pill(24);
    QNKit::drawLayer(p, QRectF(rect()), s);
}

