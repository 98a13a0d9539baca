#include "bridge/server/BridgeCaller.h"

#include "bridge/commands/BrowserManifests.h"
#include "bridge/log/BridgeAccess.h"
#include "platform/apps/AppHandlers.h"
#include "platform/peers/BrowserParent.h"
#include "platform/peers/InstalledFiles.h"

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
    const BrowserManifests::Ids ids = BrowserManifests::configured();
    context.chromiumExtensions = ids.chromium;
    context.firefoxExtensions = ids.firefox;
    context.installed = [root](const QString& file) {
        return InstalledFiles::systemOwned(file) || InstalledFiles::systemOwned(file, root);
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
    // Every check below looks at the same files and folders again (the program's libraries, their
    // folders up to the root): each is read once for this request, and nothing is kept after it.
    const InstalledFiles::Memo memo;
    // What the process runs code from is read only where a decision turns on it (it is the
    // costliest part of a large program): our helper, a program the system installed, or one the
    // check may know. Any other program is a stranger whatever it has loaded, its own file being
    // one the system did not install.
    auto process = PeerProcesses::read(peer.pid, *context.files, PeerProcesses::Code::later);
    const auto installed = [&context](const QString& file) {
        return context.installed ? context.installed(file) : InstalledFiles::systemOwned(file);
    };
    if (process && !process->exe.isEmpty()
        && (process->exe == context.helper || installed(process->exe)
            || (context.check && context.check->readsCode(process->exe)))
        && !PeerProcesses::readCode(*process, *context.files))
        process.reset();
    if (!process) {
        // Gone, or replaced while it was read: no one to keep an allowance for.
        caller.tampered = true;
        return caller;
    }
    if (!process->exe.isEmpty())
        caller.path = process->exe;

    const auto stands = [&caller](const PeerProcess& process) {
        caller.process = QString::number(process.pid) + QLatin1Char(':') + QString::number(process.started);
    };
    // A program known only by a file that is not there to read, or running code from a file the
    // system did not install (a preloaded library that wiped its variable stays mapped; a Python
    // in the user's own folder), could be any program: it is asked about each time as itself.
    const auto vouched = [&installed](const PeerProcess& process) {
        return !process.tampered && !process.exe.isEmpty() && PeerProcesses::runsOnly(process, installed);
    };
    stands(*process);
    caller.tampered = process->tampered || process->exe.isEmpty();

    if (!context.helper.isEmpty() && process->exe == context.helper) {
        // Our helper runs our program and the system's libraries, or something else runs in it.
        const QString& helper = context.helper;
        if (!PeerProcesses::runsOnly(
                *process, [&helper, &installed](const QString& file) { return file == helper || installed(file); }))
            caller.tampered = true;
        // Only the direct parent counts: a browser's child that runs qv in turn (a script under a
        // prefix switch, a launcher) could be anything.
        const auto parent = PeerProcesses::read(process->parent, *context.files);
        // And the browser must be the one it talks to: a host manifest is the user's own file,
        // so anyone can have the browser start a script that becomes qv on other pipes. The
        // extension that asked must be ours: whatever else a profile holds is no one's word.
        if (!caller.tampered && parent && vouched(*parent) && context.isBrowser && context.isBrowser(*parent)
            && BrowserParent::extensionAllowed(process->arguments, context.chromiumExtensions, context.firefoxExtensions)
            && PeerProcesses::talksOnlyTo(*process, *parent, *context.files)) {
            caller.ownHelper = true;
            return caller;
        }
        caller.throughHelper = true;
        caller.path = parent && !parent->exe.isEmpty() ? parent->exe : BridgeCaller::unknownPath;
        if (parent)
            stands(*parent);
        caller.tampered = caller.tampered || !parent || !vouched(*parent);
        return caller;
    }
    if (context.check)
        caller.known = KnownCallers::identify(*process, *context.check);
    // The maker's apps pass their own check (their programs, which test builds may keep
    // elsewhere); everyone else runs only what the system installed.
    if (!caller.known && !vouched(*process))
        caller.tampered = true;
    return caller;
}

} // namespace BridgeCallers
