#pragma once
// Who sent a bridge request, as the route needs it. A peer of another user is turned away before
// anything else. Our own helper qv proves nothing by itself (any program of the user can run it):
// it counts as the own helper only while a system-installed browser started it as its native
// host (the browser is its parent, or its parent's parent where the browser uses a launcher);
// run from anywhere else it stands for the program that ran it, which is named and keyed instead.
#include "bridge/KnownCaller.h"
#include "platform/peers/PeerProcess.h"

#include <QString>
#include <functional>
#include <optional>

struct BridgeCaller {
    bool sameUser = false;
    std::optional<KnownCaller> known;
    QString path; // the program's path, or "A program" when it cannot be read
    bool ownHelper = false;
    bool operator==(const BridgeCaller&) const = default;

    static inline const QString unknownPath = QStringLiteral("A program");
};

namespace BridgeCallers {

struct Context {
    quint32 uid = 0; // ours
    QString helper; // the real path of the qv beside our executable
    const ProcFiles* files = nullptr; // /proc
    const CallerChecking* check = nullptr;
    // Whether a process is a browser from the supported table, installed by the system.
    std::function<bool(const PeerProcess&)> isBrowser;
};

// Our uid, the helper beside the running executable, /proc and the process's caller check.
Context live();

BridgeCaller identify(const PeerCredentials& peer, const Context& context);

} // namespace BridgeCallers
