#pragma once
// A small kit button that runs a closure on every press.
#include "design/controls/QNButton.h"

#include <functional>

class ClosureButton : public QNButton {
    Q_OBJECT
public:
    ClosureButton(const QString& title, Kind kind, std::function<void()> run);
    std::function<void()> run;
};
