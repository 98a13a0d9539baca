#pragma once
// The Trash backup's part of the application's launch.
namespace TrashLaunch {

// Plugs into the launch's Trash step: working copies that a crash left behind (plain bytes of the
// person's files) are removed at the next start. Call before the launch runs.
void install();

} // namespace TrashLaunch
