/*
 * A wrapping label that tells layouts how tall it is at a given width, optionally capped at a
 * number of lines. The size hints choose a width and pass it to heightForWidth, which counts lines
 * in a trial text layout.
 */
#include "design/QNWrapLabel.h"

#include <QFontMetricsF>
#include <QTextLayout>

QNWrapLabel::QNWrapLabel(const QString& text, const QFont& font, const QNColor& color, int lines,
    std::optional<qreal> width, QWidget* parent)
    : QNLabel(text, font, color, parent)
    , m_lines(std::max(lines, 0))
    , m_width(width)
{
    setWordWrap(true);
    setAlignment(Qt::AlignLeading | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask for heightForWidth only when the policy carries this flag.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Zero means no limit, and negative counts are stored as zero.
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

int QNWrapLabel::lineCount(int width) const
{
    QTextLayout layout(text(), font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int n = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides where the next line starts, so it is set before another is created.
        // The floor of 1 covers margins wider than the label.
        line.setLineWidth(std::max(width, 1));
        ++n;
    }
    layout.endLayout();
    return n;
}

int QNWrapLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const int inner = width - m.left() - m.right();
    int lines = std::max(lineCount(inner), 1);
    // With a limit of 3, text that needs 5 lines at a spacing of 16.5 gets ceil(49.5) = 50 plus
    // margins.
    if (m_lines > 0)
        lines = std::min(lines, m_lines);
    return int(std::ceil(lines * QFontMetricsF(font()).lineSpacing())) + m.top() + m.bottom();
}

QSize QNWrapLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    const qreal natural = QFontMetricsF(font()).horizontalAdvance(text()) + 1;
    int w = int(std::ceil(natural)) + m.left() + m.right();
    // The preferred width is for the text alone, so margins are added before comparing.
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
