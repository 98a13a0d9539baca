#include "platform/peers/BrowserParent.h"

#include "platform/apps/AppHandlers.h"
#include "platform/apps/Browsers.h"

#include <QDir>

namespace BrowserParent {

namespace {

// A switch's name without its dashes or value, lower-cased: both browser families read "-name"
// and "--name", and "=value" or a following word; a name in other letters is taken as the same
// name, so no spelling slips past.
std::optional<QString> switchName(const QString& word)
{
    if (!word.startsWith(QLatin1Char('-')) || word == QLatin1String("-") || word == QLatin1String("--"))
        return std::nullopt;
    QString name = word.mid(word.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    if (equals >= 0)
        name.truncate(equals);
    return name.toLower();
}

// Chromium and its kin: the prefixes and launchers of its own processes run any program in their
// place; remote debugging and automation hand the browser to whoever connects; an extension
// loaded from the command line is whatever the starter wrote. Firefox: its remote protocols and
// debugger server do the same.
const char* const foreignSwitches[] = {
    "renderer-cmd-prefix",
    "utility-cmd-prefix",
    "gpu-launcher",
    "ppapi-plugin-launcher",
    "plugin-launcher",
    "nacl-loader-cmd-prefix",
    "zygote-cmd-prefix",
    "browser-subprocess-path",
    "remote-debugging-port",
    "remote-debugging-pipe",
    "load-extension",
    "marionette",
    "start-debugger-server",
};

} // namespace

std::optional<QString> foreignSwitch(const QStringList& arguments)
{
    // Every word is looked at, also after "--": a browser that stops reading switches there
    // loses nothing by being refused, and one that does not cannot slip one past.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const auto name = switchName(arguments.at(i));
        if (!name)
            continue;
        for (const char* foreign : foreignSwitches) {
            if (*name == QLatin1String(foreign))
                return arguments.at(i);
        }
    }
    return std::nullopt;
}

bool childProcess(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const auto name = switchName(arguments.at(i));
        if (name && (*name == QLatin1String("type") || *name == QLatin1String("contentproc")))
            return true;
    }
    return false;
}

Verdict judge(const PeerProcess& process, const QString& root)
{
    const QString base = QDir(root).canonicalPath();
    if (process.exe.isEmpty() || base.isEmpty())
        return Verdict::notBrowser;
    QString inside = process.exe;
    if (base != QLatin1String("/")) {
        if (!process.exe.startsWith(base + QLatin1Char('/')))
            return Verdict::notBrowser;
        inside = process.exe.mid(base.size());
    }
    if (!Browsers::byProgram(inside) || !XdgAppHandlers::systemOwnedUnder(process.exe, base))
        return Verdict::notBrowser;
    // Code loaded from anywhere the user can write to is as good as a preloaded library.
    const auto installed = [&base](const QString& file) {
        return XdgAppHandlers::systemOwned(file) || XdgAppHandlers::systemOwnedUnder(file, base);
    };
    if (process.tampered || !PeerProcesses::runsOnly(process, installed))
        return Verdict::tampered;
    // A command line that cannot be read cannot be vouched for.
    if (process.arguments.isEmpty() || childProcess(process.arguments))
        return process.arguments.isEmpty() ? Verdict::runsOthers : Verdict::childProcess;
    if (foreignSwitch(process.arguments))
        return Verdict::runsOthers;
    return Verdict::browser;
}

} // namespace BrowserParent
