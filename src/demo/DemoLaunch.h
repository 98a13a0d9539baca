#pragma once
// Plugs the scripted demonstration into the launch; it runs only when the command line asks.
namespace DemoLaunch {
void install();
} // namespace DemoLaunch
