#pragma once
// Whether a process is a browser starting its native-messaging host, which is the only time qv
// speaks for a browser. Any program of the same user can start a system browser, so the program
// alone proves nothing: it must be the browser's main process (not one of the processes it runs
// pages, plug-ins or helpers in), untampered, and started with no switch that runs another
// program inside it or hands its control to one (command prefixes and launchers for its own
// processes, remote debugging and automation, extensions loaded from the command line), and, for
// Firefox, with a profile that takes unsigned extensions.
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
    runsOthers, // started with a switch that runs other programs inside it or loads extensions
    unsignedExtensions, // a Firefox whose profile lets in extensions no one signed
};

// `root` is where the system installation lives ("/"; tests give a root of their own).
Verdict judge(const PeerProcess& process, const QString& root = QStringLiteral("/"));

// The words of a command line to look at for switches (the program's name left out): each word
// as it was started, and also each blank-separated part of it, since Chromium rewrites the
// command line of its child processes into one text of blank-separated words, whose NUL-separated
// reading is a single word that starts with the program's path.
QStringList switchWords(const QStringList& arguments);

// The first switch on a command line (the program's name first) that makes a browser run other
// programs inside it, hand its control to one or load extensions from a folder; none when there
// is no such switch.
std::optional<QString> foreignSwitch(const QStringList& arguments);

// Whether a command line is one of a browser's own child processes (Chromium's "--type=…",
// Firefox's "-contentproc").
bool childProcess(const QStringList& arguments);

// The profile folders a Firefox main process reads: the one its "-profile" argument or
// XRE_PROFILE_PATH names, else the one "-P <name>" picks from profiles.ini, else the defaults of
// profiles.ini (under ~/.mozilla/firefox and the configuration home's mozilla/firefox).
QStringList firefoxProfiles(const PeerProcess& process);

// Whether a profile's prefs.js or user.js turns off the check of extension signatures
// ("xpinstall.signatures.required" false), which lets any program of the user's put an
// extension of its own into the browser.
bool signaturesOff(const QString& profile);

// Whether the arguments a browser started its native host with (the host's path first) name an
// extension of the given ids: Chromium's "chrome-extension://<id>/" first, or Firefox's host
// manifest path and then the extension's id.
bool extensionAllowed(const QStringList& hostArguments, const QStringList& chromiumIds, const QStringList& firefoxIds);

} // namespace BrowserParent
