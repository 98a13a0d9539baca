#pragma once
// The Settings window's part of the application's launch: the main menu's "Settings…" opens it
// over the main window while the vault is open.
namespace SettingsLaunch {

// Call before the launch runs.
void install();

} // namespace SettingsLaunch
