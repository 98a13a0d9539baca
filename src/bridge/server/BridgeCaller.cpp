#include "bridge/server/BridgeCaller.h"

#include "bridge/log/BridgeAccess.h"
#include "platform/apps/AppHandlers.h"
#include "platform/peers/BrowserParent.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace BridgeCallers {

Context live(const QString& root)
{
    Context context;
    context.uid = ::getuid();
    context.helper
        = QFileInfo(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("qv"))).canonicalFilePath();
    context.files = &PeerProcesses::system();
    context.check = &BridgeAccess::checker();
    context.isBrowser = [root](const PeerProcess& process) {
        return BrowserParent::judge(process, root) == BrowserParent::Verdict::browser;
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

    const auto stands = [&caller](const PeerProcess& process) {
        caller.process = QString::number(process.pid) + QLatin1Char(':') + QString::number(process.started);
    };
    stands(*process);
    caller.tampered = process->tampered;

    if (!context.helper.isEmpty() && process->exe == context.helper) {
        // Our helper runs our program and the system's libraries, or something else runs in it.
        const QString& helper = context.helper;
        if (!PeerProcesses::runsOnly(
                *process, [&helper](const QString& file) { return file == helper || XdgAppHandlers::systemOwned(file); }))
            caller.tampered = true;
        // Only the direct parent counts: a browser's child that runs qv in turn (a script under a
        // prefix switch, a launcher) could be anything.
        const auto parent = PeerProcesses::read(process->parent, *context.files);
        // And the browser must be the one it talks to: a host manifest is the user's own file,
        // so anyone can have the browser start a script that becomes qv on other pipes.
        if (!caller.tampered && parent && context.isBrowser && context.isBrowser(*parent)
            && PeerProcesses::talksOnlyTo(*process, *parent, *context.files)) {
            caller.ownHelper = true;
            return caller;
        }
        caller.path = parent && !parent->exe.isEmpty() ? parent->exe : BridgeCaller::unknownPath;
        if (parent) {
            stands(*parent);
            caller.tampered = caller.tampered || parent->tampered;
        }
        return caller;
    }
    if (context.check)
        caller.known = KnownCallers::identify(*process, *context.check);
    return caller;
}

} // namespace BridgeCallers
