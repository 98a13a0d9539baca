#pragma once
// Starting the bridge with the application: the activity log is opened first (its key from the
// desktop's secret store), then the socket listens, with the open-vault session and the ask panel
// over the main window behind it.
#include "bridge/commands/BrowserFamilies.h"
#include "bridge/server/LocalBridge.h"

#include <QCoroTask>
#include <functional>
#include <memory>

namespace BridgeLaunch {

// Puts the start into the application's launch steps.
void install();

// The application's hooks: the shared session and the ask panel over the main window.
LocalBridge::Hooks appHooks();

// The browser families' hooks: the shared session, the main window and the application's settings.
BrowserHooks browserHooks();

QCoro::Task<void> start();

// Where drive tokens come from; empty: no drive is set up in this copy.
std::function<std::shared_ptr<VaultDrives>()>& drives();

} // namespace BridgeLaunch
