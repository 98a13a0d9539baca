#pragma once
// The kit's wrapping text label: plain text in a token colour, wrapped by words, at most a number
// of lines (0: no limit) with the last line cut off rather than ended in an ellipsis, not
// selectable, and an optional preferred wrapping width. It lays out a bounded part of the text it
// is made with, a long unbroken run broken (ShownText::wrapping).
#include "design/surfaces/QNViews.h"
#include "design/tokens/QNType.h"

class QNWrapLabel : public QNLabel {
    Q_OBJECT
public:
    explicit QNWrapLabel(const QString& text, const QFont& font = QNType::body(), const QNColor& color = QN::text(),
        int lines = 0, std::optional<qreal> width = std::nullopt, QWidget* parent = nullptr);

    int maximumLines() const { return m_lines; }
    void setMaximumLines(int lines);
    std::optional<qreal> preferredWidth() const { return m_width; }
    void setPreferredWidth(std::optional<qreal> width);
    // How many lines the text takes at a width, before the limit.
    int lineCount(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

private:
    int m_lines;
    std::optional<qreal> m_width;
};
