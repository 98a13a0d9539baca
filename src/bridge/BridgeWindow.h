#pragma once
// The window the bridge's panels sit on: the main window, brought forward first, since a request
// from another program must be answered where the person will see it.
class QWidget;

namespace BridgeWindow {

// None before launching has made the main window.
QWidget* front();

} // namespace BridgeWindow
