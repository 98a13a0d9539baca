#pragma once
#include <QHBoxLayout>
#include <QWidget>

class QNDivider;

// A 46-point band at the top of a window: a leading group (80 points in, clear of the window's
// buttons, when they sit in the band; else 16) and a trailing group 12 points from the end, with
// a hairline under it. Dragging its empty parts moves the window.
class QNToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 46;
    QNToolbar(
        const QList<QWidget*>& leading, const QList<QWidget*>& trailing, bool trafficLights, QWidget* parent = nullptr);

    QHBoxLayout* leading() const { return m_leading; }
    QHBoxLayout* trailing() const { return m_trailing; }
    QNDivider* line() const { return m_line; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QHBoxLayout* m_leading;
    QHBoxLayout* m_trailing;
    QNDivider* m_line;
};
