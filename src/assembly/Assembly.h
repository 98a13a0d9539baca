#pragma once
// The application put together: every feature folder's install step, in layer order, each filling
// the slots its folder serves. main() runs this before the launch, and the wiring test runs the
// same sequence, so what the test finds filled is what a person reaches.
namespace Assembly {
void install();
} // namespace Assembly
