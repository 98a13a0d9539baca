#include "design/controls/QNChip.h"

#include "design/messages/QNAnnounce.h"
#include "design/motion/QNMotion.h"
#include "design/tokens/QNType.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>

// --- QNChip

QNChip::QNChip(const QString& title, const QString& symbol, QWidget* parent)
    : QNKitView<QPushButton>(parent)
{
    setProperty("qnLayerBacked", true);
    setFlat(true);
    QPushButton::setText(title);
    if (!symbol.isEmpty())
        m_symbol = QNSymbol::image(symbol, 11, QFont::DemiBold);
    m_style.cornerRadius = 13;
    setFixedHeight(26);
    // A check box to assistive technology, which then says "checked" or "not checked" in the
    // reader's own language; nextCheckState keeps a click from changing it.
    setCheckable(true);
    ready();
}

QFont QNChip::titleFont() const
{
    return QNType::label();
}

void QNChip::setOn(bool on)
{
    m_on = on;
    setChecked(on);
    repaintLook();
}

void QNChip::paintStep()
{
    if (m_on) {
        m_ink = QN::accentText().resolved();
        m_style.background = QN::accentSoft().resolved();
    } else if (m_hovering) {
        m_ink = QN::text().resolved();
        m_style.background = QN::hover().resolved();
    } else {
        m_ink = QN::text2().resolved();
        m_style.background = QN::fill().resolved();
    }
}

QSize QNChip::sizeHint() const
{
    const qreal w = QFontMetricsF(titleFont()).horizontalAdvance(QNType::shownTitle(text()));
    return QSize(int(std::ceil(w + (m_symbol ? 34 : 22))), 26);
}

void QNChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QNKit::drawLayer(p, QRectF(rect()), m_style);
    const QFontMetricsF fm(titleFont());
    const QString title = QNType::shownTitle(text());
    const qreal textWidth = fm.horizontalAdvance(title);
    const bool rtl = QNType::isRightToLeft(title);
    qreal x = (width() - textWidth - (m_symbol ? 15 : 0)) / 2;
    if (m_symbol) {
        const qreal sx = rtl ? x + textWidth + 4 : x;
        m_symbol->paint(p, QRectF(sx, 0, 11, height()), m_ink);
        if (!rtl)
            x += 15;
    }
    p.setFont(titleFont());
    p.setPen(m_ink);
    p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, title);
}

void QNChip::enterEvent(QEnterEvent* e)
{
    QPushButton::enterEvent(e);
    m_hovering = true;
    repaintLook();
}

void QNChip::leaveEvent(QEvent* e)
{
    QPushButton::leaveEvent(e);
    m_hovering = false;
    repaintLook();
}

void QNChip::mousePressEvent(QMouseEvent* e)
{
    QNMotion::scale(this, 0.96);
    QPushButton::mousePressEvent(e);
}

void QNChip::mouseReleaseEvent(QMouseEvent* e)
{
    QPushButton::mouseReleaseEvent(e);
    QNMotion::scale(this, 1);
}

// --- QNSegmented

namespace {

// The pill overshoots slightly and settles.
qreal pillEase(qreal p)
{
    return QNCurve::pill().value(p);
}

// Writes its title in its own font and its palette's button text colour, so what it shows is
// what the widget says it shows.
// A checkable, auto-exclusive button reads as a radio button, so a screen reader says whether it
// is the selected segment. Its checked state follows the control's own selection only.
class SegmentButton : public QPushButton {
public:
    SegmentButton(const QString& title, const QString& symbol, QWidget* parent)
        : QPushButton(title, parent)
    {
        setCheckable(true);
        setAutoExclusive(true);
        if (!symbol.isEmpty())
            m_symbol = QNSymbol::image(symbol, 11, QFont::DemiBold);
    }
    bool hasSymbol() const { return m_symbol.has_value(); }

protected:
    // The symbol sits before the title in the title's own direction, in the title's colour.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = palette().color(QPalette::ButtonText);
        if (!m_symbol) {
            p.setFont(font());
            p.setPen(ink);
            p.drawText(rect(), Qt::AlignCenter, text());
            return;
        }
        const QFontMetricsF fm(font());
        const qreal textWidth = std::min(fm.horizontalAdvance(text()), qreal(width()) - symbolRoom);
        const bool rtl = QNType::isRightToLeft(text());
        qreal x = (width() - textWidth - symbolRoom) / 2;
        const qreal sx = rtl ? x + textWidth + 4 : x;
        m_symbol->paint(p, QRectF(sx, 0, 11, height()), ink);
        if (!rtl)
            x += symbolRoom;
        p.setFont(font());
        p.setPen(ink);
        p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
            fm.elidedText(text(), Qt::ElideRight, textWidth + 1));
    }
    QSize sizeHint() const override
    {
        // Two spaces' room on each side of the title, and the symbol's beside it.
        const QFontMetricsF fm(font());
        return QSize(int(std::ceil(fm.horizontalAdvance(QStringLiteral("  ") + text() + QStringLiteral("  ")))) + 4
                + (m_symbol ? int(symbolRoom) : 0),
            26);
    }

private:
    static constexpr qreal symbolRoom = 15; // 11 for the symbol, 4 to the title
    std::optional<QNSymbolImage> m_symbol;
};

// An auto-exclusive button refuses to be unchecked while it is the checked one; the control
// selects none at times, so it lifts the rule for that step.
void checkSegment(QPushButton* b, bool on)
{
    if (b->isChecked() == on)
        return;
    b->setAutoExclusive(false);
    b->setChecked(on);
    b->setAutoExclusive(true);
}

} // namespace

QNSegmented::QNSegmented(const QStringList& titles, const QStringList& symbols, int selected, QWidget* parent)
    : QNKitView<QWidget>(parent)
    , m_selected(selected)
    , m_titles(titles)
{
    setProperty("qnLayerBacked", true);
    m_style.cornerRadius = 9;
    m_style.borderWidth = 1;
    setFixedHeight(30);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    for (int i = 0; i < titles.size(); ++i) {
        auto* b = new SegmentButton(titles[i], i < symbols.size() ? symbols[i] : QString(), this);
        b->setFlat(true);
        b->setFixedHeight(26);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setProperty("tag", i);
        connect(b, &QPushButton::clicked, this, [this, i] { pick(i); });
        row->addWidget(b);
        m_buttons << b;
    }
    // The role first: naming the control makes its accessibility interface, which keeps its role.
    QNAccessibility::setRole(this, QAccessible::Grouping);
    setAccessibleName(titles.join(QStringLiteral(", ")));
    ready();
}

void QNSegmented::pick(int index)
{
    select(index, true);
    if (onChange)
        onChange(index);
}

void QNSegmented::select(int index, bool animated)
{
    const int previous = m_selected;
    m_selected = index;
    const bool animate = animated && valid(previous) && !QNMotion::isStill();
    placePill(animate ? QNMotion::base : 0);
    repaintLook();
}

void QNSegmented::placePill(double seconds)
{
    if (m_slide) {
        m_slide->stop();
        m_slide->deleteLater();
        m_slide = nullptr;
    }
    m_lastDuration = seconds;
    if (!valid(m_selected)) {
        m_pillOpacity = 0;
        update();
        return;
    }
    m_pillOpacity = 1;
    QPushButton* b = m_buttons[m_selected];
    m_pill = QRectF(b->geometry());
    if (seconds <= 0 || m_pillNow.isEmpty()) {
        m_pillNow = m_pill;
        update();
        return;
    }
    m_slide = new QVariantAnimation(this);
    m_slide->setDuration(int(std::lround(seconds * 1000)));
    m_slide->setStartValue(m_pillNow);
    m_slide->setEndValue(m_pill);
    QEasingCurve curve;
    curve.setCustomType(pillEase);
    m_slide->setEasingCurve(curve);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_pillNow = v.toRectF();
        update();
    });
    m_slide->start();
}

void QNSegmented::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (layout())
        layout()->activate();
    placePill(0); // resizing never animates the pill
}

void QNSegmented::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (layout())
        layout()->activate();
    placePill(0);
}

void QNSegmented::paintStep()
{
    m_style.background = QN::sunken().resolved();
    m_style.borderColor = QN::line().resolved();
    m_pillColor = QN::raised().resolved();
    m_pillShadow = QN::shadow().resolved();
    for (int i = 0; i < m_buttons.size(); ++i) {
        auto* b = static_cast<SegmentButton*>(m_buttons[i]);
        const bool on = i == m_selected;
        b->setText(m_titles[i].trimmed());
        b->setFont(on ? QNType::label() : QNType::system(12, QFont::Normal));
        QPalette pal = b->palette();
        pal.setColor(QPalette::ButtonText, (on ? QN::text() : QN::text2()).resolved());
        b->setPalette(pal);
        checkSegment(b, on);
        b->updateGeometry();
        b->update();
    }
}

void QNSegmented::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QNKit::drawLayer(p, QRectF(rect()), m_style);
    if (m_pillOpacity <= 0 || m_pillNow.isEmpty())
        return;
    // Shadow one point below (stated y up as -1), soft over two points, at 0.35.
    QColor sh = m_pillShadow;
    sh.setAlphaF(sh.alphaF() * 0.35f);
    QPainterPath shadow;
    shadow.addRoundedRect(m_pillNow.translated(0, 1).adjusted(-1, -0.5, 1, 1), 8, 8);
    p.fillPath(shadow, sh);
    QPainterPath pill;
    pill.addRoundedRect(m_pillNow, 7, 7);
    p.fillPath(pill, m_pillColor);
}
