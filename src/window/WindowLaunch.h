#pragma once
// Plugs the main window into the application: the window's controller, its detail pane and
// dashboard, the Emergency Kit's saving for the settings, and the main window's answer to a vault
// opened by an unlock in place.
namespace WindowLaunch {
void install();
} // namespace WindowLaunch
