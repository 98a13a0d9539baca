#include "platform/instance/EndSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace EndSignals {

namespace {

// The pipe's write end, for the handler; -1 until installed.
volatile sig_atomic_t writeEnd = -1;

extern "C" void onEndSignal(int signal)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a quit not yet read: nothing is lost.
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = saved;
}

} // namespace

bool quitOnEndSignals()
{
    static bool installed = false;
    if (installed)
        return true;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    const int readEnd = ends[0];
    writeEnd = ends[1];
    auto* watch = new QSocketNotifier(readEnd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(watch, &QSocketNotifier::activated, watch, [readEnd] {
        unsigned char bytes[16];
        while (::read(readEnd, bytes, sizeof bytes) > 0) { }
        // exit() rather than quit(): quit() asks the windows first and one may refuse (an open
        // sheet), while a logout does not wait. What follows is Quit's own end: aboutToQuit, the
        // return from main, the process's folders removed at exit.
        QCoreApplication::exit(0);
    });
    struct sigaction action { };
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: the second signal finds the default again and ends the process.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    installed = true;
    return true;
}

} // namespace EndSignals
