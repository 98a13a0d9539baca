/*
 * Turns clicks into calls of `run`, read afresh each time, so it can be replaced or emptied.
 */
#include "import/sheets/ClosureButton.h"

ClosureButton::ClosureButton(const QString& title, Kind kind, std::function<void()> action)
    : QNButton(title, kind, Size::small)
    , run(std::move(action))
{
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (run)
            run();
    });
}
