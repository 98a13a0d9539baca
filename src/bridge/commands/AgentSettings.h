#pragma once
// The settings of one-time codes that Quenor Ostrim passes on: whether it may ("agent.codesFromApps",
// on unless stored as false) and how long a passed code waits ("agent.codeMinutes", 2 or 5; any
// other stored value reads as 5).
#include <functional>

namespace AgentSettings {

bool codesFromApps();
void setCodesFromApps(bool on);
int codeMinutes();
void setCodeMinutes(int minutes);
// The code inbox hears every new waiting time, in seconds.
std::function<void(int seconds)>& onCodeWaiting();

} // namespace AgentSettings
