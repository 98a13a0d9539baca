/*
 * Brings the main window forward before returning it, or gives null without an application
 * delegate.
 */
#include "bridge/BridgeWindow.h"

#include "app/launch/AppDelegate.h"

namespace BridgeWindow {

QWidget* front()
{
    AppDelegate* delegate = AppDelegate::shared();
    if (!delegate)
        return nullptr;
    delegate->showMain();
    return delegate->mainWindow();
}

} // namespace BridgeWindow
