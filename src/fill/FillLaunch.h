#pragma once
// Plugs the fill engine into the application's launch: it starts on every open of the vault, never
// under --demo, never outside X11 and never before the desktop's real sides are there; and the
// "fillHelper" setting tells whether the application keeps running without a window.
namespace FillLaunch {

void install();
// Whether the engine may run here: not the demo, an X11 session, the live desktop supplied.
bool mayRun(bool demo, const char* platform, bool desktopSupplied);

} // namespace FillLaunch
