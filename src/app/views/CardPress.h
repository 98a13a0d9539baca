#pragma once
// An invisible button laid over a card so that the whole card can be clicked, or focused with Tab
// and pressed with Return, Enter or Space. It draws only its focus ring, in the card's shape.
#include <QAbstractButton>

class CardPress : public QAbstractButton {
    Q_OBJECT
public:
    CardPress(const QString& label, qreal radius, QWidget* parent = nullptr);

    // Lays a press over the whole of `view` (following its size) and returns it; connect to
    // clicked() for the action.
    static CardPress* cover(QWidget* view, const QString& label, qreal radius);

    qreal radius() const { return m_radius; }
    QSize sizeHint() const override { return {}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    qreal m_radius;
};
