#include "bridge/server/BridgeCaller.h"

#include "bridge/log/OstrimAccess.h"
#include "platform/apps/AppHandlers.h"
#include "platform/apps/Browsers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace BridgeCallers {

Context live()
{
    Context context;
    context.uid = ::getuid();
    context.helper
        = QFileInfo(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("qv"))).canonicalFilePath();
    context.files = &PeerProcesses::system();
    context.check = &OstrimAccess::checker();
    context.isBrowser = [](const PeerProcess& process) {
        return !process.tampered && Browsers::byProgram(process.exe) && XdgAppHandlers::systemOwned(process.exe);
    };
    return context;
}

BridgeCaller identify(const PeerCredentials& peer, const Context& context)
{
    BridgeCaller caller;
    caller.sameUser = peer.uid == context.uid;
    caller.path = BridgeCaller::unknownPath;
    if (!caller.sameUser)
        return caller;
    const auto process = PeerProcesses::read(peer.pid, *context.files);
    if (!process)
        return caller;
    if (!process->exe.isEmpty())
        caller.path = process->exe;

    if (!context.helper.isEmpty() && process->exe == context.helper) {
        const auto parent = PeerProcesses::read(process->parent, *context.files);
        const auto grandparent = parent ? PeerProcesses::read(parent->parent, *context.files) : std::nullopt;
        const bool browser = context.isBrowser
            && ((parent && context.isBrowser(*parent)) || (grandparent && context.isBrowser(*grandparent)));
        if (!process->tampered && browser) {
            caller.ownHelper = true;
            return caller;
        }
        caller.path = parent && !parent->exe.isEmpty() ? parent->exe : BridgeCaller::unknownPath;
        return caller;
    }
    if (context.check)
        caller.known = KnownCallers::identify(*process, *context.check);
    return caller;
}

} // namespace BridgeCallers
