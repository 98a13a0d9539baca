#include "app/views/WrapLabel.h"

#include "text/ShownText.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <cmath>
#include <limits>

namespace {

// Lays the text out within `width` and calls `line` for each line; returns the size it takes.
template <typename Each>
QSizeF layOut(const QString& text, const QFont& font, const QTextOption& option, qreal width, Each line)
{
    // A line feed in a plain text starts a new line, as it does in any other label.
    QString lines = text;
    lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(lines, font);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    qreal widest = 0;
    const QFontMetricsF metrics(font);
    while (true) {
        QTextLine l = layout.createLine();
        if (!l.isValid())
            break;
        l.setLineWidth(width);
        l.setPosition(QPointF(0, y));
        y += std::max(l.height(), metrics.height());
        widest = std::max(widest, l.naturalTextWidth());
    }
    layout.endLayout();
    line(layout);
    return {widest, std::max(y, metrics.height())};
}

} // namespace

WrapLabel::WrapLabel(const QString& text, const QFont& font, const QNColor& color, QWidget* parent)
    : QNLabel(text, font, color, parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrapLabel::setWrapsByCharacter(bool byCharacter)
{
    m_byCharacter = byCharacter;
    updateGeometry();
    update();
}

QTextOption WrapLabel::option() const
{
    // A text layout takes its alignment as drawn: the leading edge is the right one in a
    // right-to-left label.
    QTextOption o(QStyle::visualAlignment(layoutDirection(), alignment()));
    o.setTextDirection(layoutDirection());
    // Wrapping by word lays a run without a break opportunity out again for every line it fills:
    // a text with a long one wraps anywhere.
    const QString whole = text();
    if (whole.constData() != m_looked.constData() || whole.size() != m_looked.size()) {
        m_looked = whole;
        m_longRun = ShownText::hasLongRun(shown());
    }
    o.setWrapMode(m_byCharacter || m_longRun ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    return o;
}

QString WrapLabel::shown() const
{
    return ShownText::bounded(text(), ShownText::body);
}

QSizeF WrapLabel::textSize(qreal width) const
{
    return layOut(shown(), font(), option(), width, [](QTextLayout&) {});
}

QSize WrapLabel::sizeHint() const
{
    const QSizeF natural = textSize(std::numeric_limits<qreal>::max() / 4);
    const QMargins m = contentsMargins();
    return {int(std::ceil(natural.width())) + m.left() + m.right(),
        int(std::ceil(natural.height())) + m.top() + m.bottom()};
}

QSize WrapLabel::minimumSizeHint() const
{
    // It can be as narrow as one character; its height then follows heightForWidth.
    return {QFontMetrics(font()).averageCharWidth(), sizeHint().height()};
}

int WrapLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    return int(std::ceil(textSize(std::max(1, width - m.left() - m.right())).height())) + m.top() + m.bottom();
}

void WrapLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const QRectF area = contentsRect();
    layOut(shown(), font(), option(), area.width(), [&](QTextLayout& layout) { layout.draw(&p, area.topLeft()); });
}

void WrapLabel::changeEvent(QEvent* event)
{
    QNLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange)
        updateGeometry();
}
