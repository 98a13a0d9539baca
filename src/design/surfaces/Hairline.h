#pragma once
#include <QWidget>

// A one-point line in the blend palette's hairline colour, the same in light and dark.
class Hairline : public QWidget {
    Q_OBJECT
public:
    explicit Hairline(bool vertical = false, QWidget* parent = nullptr);

    // Makes any line view one point thick and free to stretch along its length (down the layout
    // when vertical, across it otherwise).
    static void shape(QWidget* line, bool vertical);

protected:
    void paintEvent(QPaintEvent*) override;
};
