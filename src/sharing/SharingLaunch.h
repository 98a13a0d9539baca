#pragma once
// Plugs the sharing sheets and panels into the slots their neighbours left: the detail pane's rows
// for one-time shares, requests and sent links, digit tiles, the family switch, and the shell's
// "Ask Someone For…" and request links.
namespace SharingLaunch {

void install();

} // namespace SharingLaunch
