#pragma once
#include "app/launch/AppOptions.h"

// The application's start: the language, the single-instance slot and the launch steps.
namespace Application {

int run(int argc, char** argv);

} // namespace Application
