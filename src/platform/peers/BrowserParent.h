#pragma once
// Whether a process is a browser starting its native-messaging host, which is the only time qv
// speaks for a browser. Any program of the same user can start a system browser, so the program
// alone proves nothing: it must be the browser's main process (not one of the processes it runs
// pages, plug-ins or helpers in), untampered, and started with no switch that runs another
// program inside it or hands its control to one (command prefixes and launchers for its own
// processes, remote debugging and automation, extensions loaded from the command line).
#include "platform/peers/PeerProcess.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace BrowserParent {

enum class Verdict {
    browser, // the main process of a system-installed browser, started cleanly
    notBrowser, // no browser of the table, or not installed by the system
    tampered, // traced, loader-changed, or running code the system did not install
    childProcess, // one of a browser's own page, plug-in or helper processes
    runsOthers, // started with a switch that runs other programs inside it
};

// `root` is where the system installation lives ("/"; tests give a root of their own).
Verdict judge(const PeerProcess& process, const QString& root = QStringLiteral("/"));

// The first switch on a command line (the program's name first) that makes a browser run other
// programs inside it or hand its control to one; none when there is no such switch.
std::optional<QString> foreignSwitch(const QStringList& arguments);

// Whether a command line is one of a browser's own child processes (Chromium's "--type=…",
// Firefox's "-contentproc").
bool childProcess(const QStringList& arguments);

} // namespace BrowserParent
