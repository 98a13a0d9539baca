#pragma once
// Plugs the detail folder's pieces into its neighbours: the item editor and the logos of the main
// view, the pane and the fill card.
namespace DetailLaunch {
void install();
} // namespace DetailLaunch
