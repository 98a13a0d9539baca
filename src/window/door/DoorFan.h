#pragma once
// The fan of feature cards beside the door's card, drawn dark like the rest of the door, with
// its footer line under it.
#include <QList>

class QWidget;

namespace DoorFan {

// The fan's view; `pieces` receives its cards, back to front, and then the footer, which the
// door places as the window's size changes.
QWidget* build(QList<QWidget*>& pieces);

} // namespace DoorFan
