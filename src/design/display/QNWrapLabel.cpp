#include "design/display/QNWrapLabel.h"

#include "text/ShownText.h"

#include <QFontMetricsF>
#include <QTextLayout>

QNWrapLabel::QNWrapLabel(const QString& text, const QFont& font, const QNColor& color, int lines,
    std::optional<qreal> width, QWidget* parent)
    // Qt's label wraps only between words: a long unbroken run gets places to break.
    : QNLabel(ShownText::wrapping(text), font, color, parent)
    , m_lines(std::max(lines, 0))
    , m_width(width)
{
    setWordWrap(true);
    setAlignment(Qt::AlignLeading | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void QNWrapLabel::setMaximumLines(int lines)
{
    m_lines = std::max(lines, 0);
    updateGeometry();
}

void QNWrapLabel::setPreferredWidth(std::optional<qreal> width)
{
    m_width = width;
    updateGeometry();
}

namespace {

// The heights of the lines the text wraps into at a width. Heights come from the laid-out lines,
// so a fallback font (Arabic under a Latin face) with taller glyphs is measured as drawn.
QList<qreal> lineHeights(const QString& text, const QFont& font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<qreal> heights;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1));
        heights << line.height();
    }
    layout.endLayout();
    return heights;
}

} // namespace

int QNWrapLabel::lineCount(int width) const
{
    return int(lineHeights(text(), font(), width).size());
}

int QNWrapLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    QList<qreal> heights = lineHeights(text(), font(), width - m.left() - m.right());
    if (heights.isEmpty())
        heights << QFontMetricsF(font()).lineSpacing();
    if (m_lines > 0 && heights.size() > m_lines)
        heights.resize(m_lines);
    qreal h = 0;
    for (qreal line : heights)
        h += line;
    return int(std::ceil(h)) + m.top() + m.bottom();
}

QSize QNWrapLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    // The width the text's line takes as laid out: a fallback face (Arabic under a Latin one) is
    // wider than the font's own metrics say, and a hint from those wraps the text it should hold.
    qreal natural = 0;
    {
        QTextLayout layout(text(), font());
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
            natural = std::max(natural, line.naturalTextWidth());
        layout.endLayout();
    }
    natural = std::max(natural, QFontMetricsF(font()).horizontalAdvance(text())) + 1;
    int w = int(std::ceil(natural));
    // Line breaking rounds in its own units and may break a line a pixel short of its natural
    // width: the hint is the first width that holds the text on the lines it has unbroken.
    const int unbroken = int(text().count(QLatin1Char('\n'))) + 1;
    for (int more = 0; more < 8 && int(lineHeights(text(), font(), w).size()) > unbroken; ++more)
        ++w;
    w += m.left() + m.right();
    if (m_width)
        w = std::min(w, int(std::ceil(*m_width)) + m.left() + m.right());
    return {w, heightForWidth(w)};
}

QSize QNWrapLabel::minimumSizeHint() const
{
    // Wraps down to narrow widths rather than holding its whole line (low compression resistance).
    const int w = std::min(sizeHint().width(), 40);
    return {w, heightForWidth(sizeHint().width())};
}
