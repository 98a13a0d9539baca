#pragma once
// Plugs connecting the maker's apps into the application: the shell's parser, grant and sheets for
// connect links (and the silent grant's checks: known caller, Always Allow, the installed app, the
// activity line), the settings' disconnect and the bridge's grant payloads. SiblingsLaunch calls it.
namespace ConnectLaunch {

void install();

} // namespace ConnectLaunch
