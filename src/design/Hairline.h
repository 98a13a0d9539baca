#pragma once
#include <QWidget>

// A one-point line in the blend palette's hairline colour, the same in light and dark.
class Hairline : public QWidget {
    Q_OBJECT
public:
    explicit Hairline(bool vertical = false, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};
