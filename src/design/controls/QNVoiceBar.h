#pragma once
// The kit's recording strip: a pulsing dot, level bars that scroll from right to left as levels
// arrive, an elapsed-time clock, a stop button and an optional done button.
#include "design/controls/QNButton.h"
#include "design/surfaces/QNViews.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QTimer>
#include <functional>

class QNLayer;

class QNVoiceBar : public QNKitView<QWidget> {
    Q_OBJECT
public:
    explicit QNVoiceBar(int count = 36, const std::optional<QString>& done = std::nullopt, QWidget* parent = nullptr);
    ~QNVoiceBar() override;

    // −50 dB and below give 0, 0 dB and above give 1.
    static qreal level(float decibels);
    // Whole seconds as m:ss ("0:07", "1:05", "12:00").
    static QString clockText(qint64 seconds);

    struct Bar {
        QRectF frame;
        qreal opacity = 1;
        bool operator==(const Bar&) const = default;
    };
    // The bars' frames for the bounds and the time label's left edge; none when the room left of
    // the label is 26 points or less (the bars then stay where they were).
    static std::optional<QList<Bar>> layoutBars(const QSizeF& bounds, qreal timeLeft, const QList<qreal>& levels);

    void start();
    void push(qreal level);
    bool isRecording() const { return m_clock.isActive(); }

    const QList<qreal>& levels() const { return m_levels; }
    const QList<Bar>& bars() const { return m_bars; }
    QLabel* timeLabel() const { return m_time; }
    QNIconButton* stopButton() const { return m_stopButton; }
    QNButton* doneButton() const { return m_doneButton; }
    QNLayer* dot() const { return m_dot; }

    std::function<void()> onStop;
    std::function<void()> onDone;

    // The clock the elapsed time is read from; tests set their own.
    static Clock& clock();
    // Shows the elapsed time now (the clock does this every quarter second).
    void showTime();

protected:
    void paintStep() override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void finish();
    void layoutParts();

    int m_count;
    QList<qreal> m_levels;
    QList<Bar> m_bars;
    QDateTime m_started;
    QTimer m_clock;
    QNLabel* m_time;
    QNIconButton* m_stopButton;
    QNButton* m_doneButton = nullptr;
    QWidget* m_buttons;
    QNLayer* m_dot;
    QNLayerStyle m_style;
    QColor m_barColor, m_dotColor;
};
