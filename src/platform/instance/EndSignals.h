#pragma once
// SIGTERM (a logout, a shutdown, `kill`), SIGINT (Ctrl+C in a terminal) and SIGHUP (the terminal
// closed) end the application the way its Quit does, rather than at once: the event loop ends, the
// vault locks, hand-outs go and the private temporary folder is removed. A signal handler may do
// next to nothing, so it only writes a byte into a pipe whose other end the main thread's event
// loop watches; the quit itself runs there. A second signal of the same kind, while that end is
// under way or stuck, ends the process at once, as the signal would by default.
namespace EndSignals {

// Installs the handlers for the life of the process; the main event loop ends (as with Quit)
// when one of the signals arrives. Call on the main thread once the application object is made
// (the watch is its child). False when the pipe can't be made; calling it again changes nothing.
bool quitOnEndSignals();

} // namespace EndSignals
