/*
 * Paints text and icon buttons by hand. QNPressButton turns pointer and enablement events into a
 * hover flag, a press scale and calls to repaintLook; the two buttons built on it choose colours
 * and alpha in paintStep, and paintEvent draws from those members. In QNButton a starting hover
 * also sets a one-shot flag, which makes the next paintStep fade the background instead of
 * switching it.
 */
#include "design/controls/QNButton.h"

#include "design/motion/QNMotion.h"
#include "design/tokens/QNType.h"

#include <QAccessible>
#include <QMouseEvent>
#include <cmath>

namespace {

// Title and symbol side by side, centred in rect.
void drawContent(QPainter& p, const QRectF& rect, const QString& title, const QFont& font, const QColor& ink,
    const std::optional<QNSymbolImage>& symbol)
{
    const QFontMetricsF fm(font);
    const qreal textWidth = fm.horizontalAdvance(title);
    // The gap exists only between a symbol and a title, so a symbol alone stays centred.
    const qreal gap = symbol && !title.isEmpty() ? 6 : 0;
    const qreal symbolWidth = symbol ? symbol->size : 0;
    const qreal total = textWidth + gap + symbolWidth;
    // In a rect 100 wide, a title of 40 with a symbol of 13 makes 59, so x is 20.5. Left to right,
    // the symbol sits there and the title starts at 39.5; right to left, the title starts at 20.5
    // and the symbol sits at 66.5.
    qreal x = rect.center().x() - total / 2;
    const bool rtl = QNType::isRightToLeft(title);
    if (symbol) {
        // The symbol leads the title: on the left in English, on the right in Arabic.
        const qreal sx = rtl ? x + textWidth + gap : x;
        symbol->paint(p, QRectF(sx, rect.top(), symbolWidth, rect.height()), ink);
        if (!rtl)
            x += symbolWidth + gap;
    }
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRectF(x, rect.top(), textWidth + 1, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, title);
}

} // namespace

qreal QNButton::heightOf(Size s)
{
    return s == Size::small ? 26 : s == Size::regular ? 32 : 40;
}

qreal QNButton::paddingOf(Size s)
{
    return s == Size::small ? 10 : s == Size::regular ? 14 : 18;
}

QFont QNButton::fontOf(Size s)
{
    return s == Size::small  ? QNType::system(12, QFont::DemiBold)
        : s == Size::regular ? QNType::button()
                             : QNType::buttonLarge();
}

qreal QNButton::cornerRadiusOf(Size s)
{
    return s == Size::small ? 7 : s == Size::regular ? 8 : 10;
}

qreal QNButton::symbolSizeOf(Size s)
{
    return s == Size::large ? 14 : 13;
}

// --- QNPressButton

QNPressButton::QNPressButton(qreal pressScale, QWidget* parent)
    : QNKitView<QPushButton>(parent)
    , m_pressScale(pressScale)
{ }

// QWidget's setEnabled is not virtual, so a call through a base pointer bypasses this one;
// changeEvent catches that case, and also a parent being disabled.
void QNPressButton::setEnabled(bool enabled)
{
    QPushButton::setEnabled(enabled);
    repaintLook();
}

void QNPressButton::enterEvent(QEnterEvent* e)
{
    QPushButton::enterEvent(e);
    if (!isEnabled())
        return;
    m_hovering = true;
    // Must come before repaintLook, because QNButton's paintStep reads the flag set here.
    hoverStarts();
    repaintLook();
}

void QNPressButton::leaveEvent(QEvent* e)
{
    QPushButton::leaveEvent(e);
    // Cleared whether or not the button is enabled, so one disabled under the pointer does not
    // stay lit.
    m_hovering = false;
    repaintLook();
}

void QNPressButton::mousePressEvent(QMouseEvent* e)
{
    if (!isEnabled())
        return;
    QNMotion::scale(this, m_pressScale);
    QPushButton::mousePressEvent(e);
}

void QNPressButton::mouseReleaseEvent(QMouseEvent* e)
{
    // The base class emits clicked in here, so slots run before the button is told to grow back.
    QPushButton::mouseReleaseEvent(e);
    QNMotion::scale(this, 1);
}

void QNPressButton::changeEvent(QEvent* e)
{
    QPushButton::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        repaintLook();
}

// --- QNButton

void QNButton::hoverStarts()
{
    m_fadeNext = true;
}

QNButton::QNButton(const QString& title, Kind kind, Size size, const QString& symbol, QWidget* parent)
    : QNPressButton(0.97, parent)
    , m_kind(kind)
    , m_size(size)
    , m_background(new QNColorFade(this))
{
    setProperty("qnLayerBacked", true);
    setFlat(true);
    setCursor(Qt::ArrowCursor);
    m_style.cornerRadius = cornerRadiusOf(size);
    if (!symbol.isEmpty())
        m_symbol = QNSymbol::image(symbol, symbolSizeOf(size), QFont::DemiBold);
    setFixedHeight(int(heightOf(size)));
    QPushButton::setText(title);
    ready();
}

void QNButton::setKind(Kind kind)
{
    m_kind = kind;
    repaintLook();
}

void QNButton::setTitle(const QString& title)
{
    QPushButton::setText(title);
    // The size hint depends on the title, so the layout has to ask for it again.
    updateGeometry();
    repaintLook();
}

QNLayerStyle QNButton::layerStyle() const
{
    QNLayerStyle s = m_style;
    s.background = m_background->target();
    return s;
}

void QNButton::paintStep()
{
    m_font = fontOf(m_size);
    switch (m_kind) {
    case Kind::primary:
        m_ink = QN::onAccent().resolved();
        m_style.background = (isHovering() ? QN::accentHover() : QN::accent()).resolved();
        break;
    case Kind::secondary:
        m_ink = QN::text().resolved();
        m_style.background = (isHovering() ? QN::press() : QN::fill()).resolved();
        break;
    case Kind::quiet:
        m_ink = (isHovering() ? QN::text() : QN::text2()).resolved();
        m_style.background = isHovering() ? QN::hover().resolved() : QColor(Qt::transparent);
        break;
    case Kind::danger:
        // The text red: the signal red is too light for text on the light look's white.
        m_ink = QN::dangerText().resolved();
        m_style.background = isHovering() ? QN::danger().withAlpha(0.12).resolved() : QColor(Qt::transparent);
        break;
    }
    // Only the step right after a hover starts gets the fade; leaving, a new kind or a new title
    // changes the colour with a duration of 0, as does reduced motion.
    m_background->set(m_style.background, m_fadeNext && !QNMotion::isStill() ? QNMotion::fast : 0);
    m_fadeNext = false;
    m_alpha = isEnabled() ? 1 : 0.4;
}

QSize QNButton::sizeHint() const
{
    // Asks fontOf instead of reading m_font, so the hint does not depend on paintStep having run.
    const QFontMetricsF fm(fontOf(m_size));
    qreal content = fm.horizontalAdvance(QNType::shownTitle(text()));
    if (m_symbol)
        content += m_symbol->size + (text().isEmpty() ? 0 : 6);
    // A regular button with a title 40.3 wide and a symbol of 13 needs 40.3 + 19 + 28 = 87.3,
    // rounded up to 88 so that the title is not squeezed.
    return QSize(int(std::ceil(content + 2 * paddingOf(m_size))), int(heightOf(m_size)));
}

void QNButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_alpha);
    // A copy takes the fade's current colour, while m_style keeps the one the fade ends at.
    QNLayerStyle s = m_style;
    s.background = m_background->current();
    QNKit::drawLayer(p, QRectF(rect()), s);
    drawContent(p, QRectF(rect()), QNType::shownTitle(text()), m_font, m_ink, m_symbol);
    if (hasFocus() && focusPolicy() != Qt::NoFocus) {
        // The focus ring sits outside the shape; inside the bounds here, as Qt clips to them.
        p.setPen(QPen(QN::accent().resolve(look()), 2));
        p.setBrush(Qt::NoBrush);
        // A pen 2 wide straddles its path, so the inset of 1 puts its outer edge exactly on the
        // widget's bounds.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), m_style.cornerRadius, m_style.cornerRadius);
    }
}

// --- QNIconButton

QNIconButton::QNIconButton(const QString& symbol, const QString& label, qreal diameter, QWidget* parent)
    : QNPressButton(0.94, parent)
    , m_diameter(diameter)
    , m_tint(QN::text2())
{
    setProperty("qnLayerBacked", true);
    setFlat(true);
    // The symbol takes just over half the button: 28 gives 15.12, rounded to 15.
    m_symbol = QNSymbol::image(symbol, std::round(0.54 * diameter), QFont::Normal, label);
    setToolTip(label);
    setAccessibleName(label);
    m_style.cornerRadius = diameter >= 32 ? 9 : 7;
    setFixedSize(int(diameter), int(diameter));
    ready();
}

void QNIconButton::setTint(const QNColor& tint)
{
    // Shows only while the button is neither lit nor hovered; paintStep ranks those two above it.
    m_tint = tint;
    repaintLook();
}

void QNIconButton::setLit(bool lit)
{
    m_lit = lit;
    // Once it has a lit state it is a toggle to assistive technology, which says "checked" or
    // "not checked" in the reader's language; a button never lit stays a plain button.
    setCheckable(true);
    // Qt ignores setChecked on a button that is not checkable, so the order of these two calls
    // matters.
    setChecked(lit);
    repaintLook();
    // Sent on every call, even when the state stays the same, so a slot that answers by calling
    // setLit would loop.
    emit litChanged(lit);
}

void QNIconButton::paintStep()
{
    if (m_lit)
        m_contentTint = QN::accentText().resolved();
    else if (isHovering())
        m_contentTint = QN::text().resolved();
    else
        m_contentTint = m_tint.resolved();
    if (m_lit)
        m_style.background = QN::accentSoft().resolved();
    else if (isHovering())
        m_style.background = QN::hover().resolved();
    else
        m_style.background = Qt::transparent;
    // paintEvent applies this to the whole painter, dimming layer and symbol alike.
    m_alpha = isEnabled() ? 1 : 0.4;
}

QSize QNIconButton::sizeHint() const
{
    return QSize(int(m_diameter), int(m_diameter));
}

void QNIconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_alpha);
    QNKit::drawLayer(p, QRectF(rect()), m_style);
    if (m_symbol)
        m_symbol->paint(p, QRectF(rect()), m_contentTint);
}

