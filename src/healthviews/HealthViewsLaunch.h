#pragma once
// Plugs the health sheets and rules into the main view's tidy-up, check, fix and close commands.
namespace HealthViewsLaunch {
void install();
} // namespace HealthViewsLaunch
