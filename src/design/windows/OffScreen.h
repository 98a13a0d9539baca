#pragma once
// One process-wide switch under which sheets, panels and toasts are built but not shown, for a
// host that drives the interface without a screen. Off unless such a host turns it on.
#include <QPointer>
#include <QWidget>

namespace OffScreen {

// Main thread only.
bool on();
void setOn(bool on);

// The last sheet asked to present itself while the switch was on. Qt keeps a window alive until it
// is deleted, so this only has to find it again.
QWidget* lastSheet();
void setLastSheet(QWidget* sheet);

} // namespace OffScreen
