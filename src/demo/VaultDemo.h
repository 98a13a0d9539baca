#pragma once
// The scripted demonstration: started with --demo against the local test store, it drives the real
// main window the way a person would and reports on standard output, line by line, for
// scripts/demo (capture requests, self-check lines, the end).
class WindowController;

namespace VaultDemo {

// Called once right after the main window is shown. Without --demo it does nothing; against a
// store that is not local it prints the refusal and the application goes on as usual; otherwise it
// starts the tour on the main thread and returns at once.
void runIfAsked(WindowController* controller);

} // namespace VaultDemo
