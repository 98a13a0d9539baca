/*
 * Registers the demo's entry point as a launch step, running nothing itself.
 */
#include "demo/DemoLaunch.h"

#include "app/launch/AppDelegate.h"
#include "demo/VaultDemo.h"

namespace DemoLaunch {

void install()
{
    AppDelegate::launchSteps().runDemoIfAsked = &VaultDemo::runIfAsked;
}

} // namespace DemoLaunch
