#pragma once
// Plugs the fill engine into the application's launch: it starts on every open of the vault, never
// under --demo, never outside X11 and never before the desktop's real sides are there; and the
// "fillHelper" setting tells whether the application keeps running without a window.
#include "core/records/VaultEntry.h"

#include <QCoroTask>
#include <QUrl>
#include <optional>

namespace FillLaunch {

void install();
// Whether filling can read and type on this desktop: an X11 session with its accessibility bus.
bool desktopReady();
// The fill engine's opening of a login's page and signing in, for the maker's apps' sign-in.
QCoro::Task<std::optional<QString>> openAndSignIn(VaultEntry login, QUrl page, std::optional<QString> browser);
// Whether the engine may run here: not the demo, an X11 session, the live desktop supplied.
bool mayRun(bool demo, const char* platform, bool desktopSupplied);

} // namespace FillLaunch
