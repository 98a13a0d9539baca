#pragma once
// The Trash backup's part of the application's launch.
namespace TrashLaunch {

// Plugs into the launch's Trash step: working copies that a crash left behind (plain bytes of the
// person's files) are removed at the next start, and the controller starts following the vault.
// Also answers a vault's first load (asking once, or starting the backup), gives the Settings
// card the backup's switch, status line and "Back up Trash now", and gives the main view its
// Computer Trash place. Call before the launch runs.
void install();

} // namespace TrashLaunch
