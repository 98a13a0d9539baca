#pragma once
// A score out of 100 as a ring that fills clockwise from the top, coloured by how good the score
// is, with the number in its centre; with no score only the empty track.
#include "design/surfaces/QNKitView.h"

#include <functional>
#include <optional>

class QNScoreRing : public QNKitView<QWidget> {
    Q_OBJECT
public:
    explicit QNScoreRing(QWidget* parent = nullptr);

    std::optional<int> score() const { return m_score; }
    void setScore(std::optional<int> score);

    // Danger up to 39 (negative scores included), warn from 40 to 69, ok from 70 (above 100 too).
    static const QNColor& color(int score);
    // The accessibility text of a score, and of no score. Settable; a change shows at the next
    // assignment of a score.
    static std::function<QString(int)>& spoken();
    static QString& noScore();

    // What the ring draws, for a size: the arc's span in degrees (clockwise from the top) and the
    // number's text.
    static qreal sweepDegrees(int score);
    static QString numberText(int score);

    QSize sizeHint() const override { return {96, 96}; }

protected:
    void paintStep() override;
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<int> m_score;
    QColor m_track, m_arc, m_text;
};
