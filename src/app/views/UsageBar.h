#pragma once
// A thin rounded bar that shows how much of something is used (storage) or done (progress). The
// fill grows from the reading start: the right edge in a right-to-left layout.
#include "design/surfaces/QNKitView.h"

class UsageBar : public QNKitView<QWidget> {
    Q_OBJECT
public:
    explicit UsageBar(QWidget* parent = nullptr);

    double fraction() const { return m_fraction; }
    // 0 to 1; larger values draw as full. Repaints.
    void setFraction(double fraction);
    bool isProgress() const { return m_isProgress; }
    // Shows at the next repaint.
    void setProgress(bool progress) { m_isProgress = progress; }
    // A fraction bar of a chart fills from the left edge in either reading direction, as the
    // chart's scale runs; a usage or progress bar fills from the reading start. Shows at the next repaint.
    bool fillsFromLeft() const { return m_fromLeft; }
    void setFillsFromLeft(bool fromLeft) { m_fromLeft = fromLeft; }

    // What the bar draws for a size, in left-to-right terms: the fill's width (0 for none) and its
    // colour token. A positive fraction shows at least a circle; usage past 90% warns and past
    // 95% is in danger; progress is always the accent.
    struct Fill {
        qreal width = 0;
        const QNColor* color = nullptr;
        bool operator==(const Fill&) const = default;
    };
    static Fill fill(const QSizeF& size, double fraction, bool isProgress);

protected:
    void paintStep() override { } // the colours are resolved while drawing
    void paintEvent(QPaintEvent*) override;

private:
    double m_fraction = 0;
    bool m_isProgress = false;
    bool m_fromLeft = false;
};

// Mirrors the painter's x axis over the widget's width when it lays out right to left, so that
// drawing code written for left to right reads the other way. Call before drawing.
void mirrorForReading(QPainter& painter, const QWidget* widget);
