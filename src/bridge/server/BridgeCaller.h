#pragma once
// Who sent a bridge request, as the route needs it. A peer of another user is turned away before
// anything else. Our own helper qv proves nothing by itself (any program of the user can run it):
// it counts as the own helper only while its direct parent is a system-installed browser's main
// process, started cleanly (BrowserParent), holding the other ends of qv's standard input and
// output; run from anywhere else it stands for the program that ran it, which is named and keyed
// instead. The browser's helper also needs an extension of the build's ids on its command line.
// A caller that cannot be vouched for (traced, loader-changed, running code from a file the
// system did not install, or whose program cannot be read: run from a memfd, deleted since, or
// unreadable; for qv, qv or the program it stands for) is a stranger for every purpose: no app,
// no helper, and a key of its own, its process, that no allowance matches.
#include "bridge/KnownCaller.h"
#include "platform/peers/PeerProcess.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct BridgeCaller {
    bool sameUser = false;
    std::optional<KnownCaller> known;
    QString path; // the program's path, or "A program" when it cannot be read
    bool ownHelper = false;
    bool throughHelper = false; // asked through qv, which stands for the program that ran it
    bool tampered = false; // a stranger every time
    QString process; // "<pid>:<start time>" of the process the caller stands for; a tampered caller's own key
    bool operator==(const BridgeCaller&) const = default;

    static inline const QString unknownPath = QStringLiteral("A program");
};

namespace BridgeCallers {

struct Context {
    quint32 uid = 0; // ours
    QString helper; // the real path of the qv beside our executable
    const ProcFiles* files = nullptr; // /proc
    const CallerChecking* check = nullptr;
    // Whether a process is a browser starting its native host (BrowserParent::judge).
    std::function<bool(const PeerProcess&)> isBrowser;
    // The extensions that may speak through the browser's helper (the build's ids).
    QStringList chromiumExtensions;
    QStringList firefoxExtensions;
    // Whether a file a caller runs code from is installed by the system; XdgAppHandlers::systemOwned
    // when unset.
    std::function<bool(const QString&)> installed;
};

// Our uid, the helper beside the running executable, /proc, the process's caller check and the
// browsers installed under `root` ("/" but in tests).
Context live(const QString& root = QStringLiteral("/"));

BridgeCaller identify(const PeerCredentials& peer, const Context& context);

} // namespace BridgeCallers
