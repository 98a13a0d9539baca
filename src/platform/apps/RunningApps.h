#pragma once
// Whether one of the maker's apps is running: it owns its name "com.quenor.<id>" on the session
// bus. Without a session bus nothing counts as running, so window placement leaves no room for
// an app it cannot see.
#include <QString>

namespace RunningApps {

bool isRunning(const QString& appID);

} // namespace RunningApps
