#pragma once
// Plugs the import and export sheets into the application: the menu's and links' password
// import, notes import and the two exports, the password import's way to the notes sheet, and
// the daily scan's start in the launch.
namespace ImportLaunch {
void install();
} // namespace ImportLaunch
