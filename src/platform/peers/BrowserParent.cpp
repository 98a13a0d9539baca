#include "platform/peers/BrowserParent.h"

#include "platform/apps/AppHandlers.h"
#include "platform/apps/Browsers.h"
#include "platform/peers/InstalledFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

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
// loaded from the command line (also as the one kept by "--disable-extensions-except") is
// whatever the starter wrote. Firefox: its remote protocols, its debugger server and a debugger
// it is run under do the same.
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
    "remote-debugging-address",
    "enable-automation",
    "load-extension",
    "disable-extensions-except",
    "load-and-launch-app",
    "load-apps",
    "load-component-extension",
    "silent-debugger-extension-api",
    "marionette",
    "start-debugger-server",
    "jsdebugger",
    "debugger",
};

} // namespace

QStringList switchWords(const QStringList& arguments)
{
    QStringList words = arguments.mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QStringList parts = arguments.at(i).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (i == 0 && !parts.isEmpty())
            parts.removeFirst();
        else if (parts.size() < 2)
            continue;
        words += parts;
    }
    return words;
}

namespace {

// Chromium reads its extension switches as comma-separated folders and loads each one named; a
// switch that names none loads nothing. Debian's own launcher always adds "--load-extension=" with
// the folders under /usr/share/chromium/extensions, which is empty on most systems.
bool namesNoExtension(const QString& name, const QString& word)
{
    if (name != QLatin1String("load-extension") && name != QLatin1String("disable-extensions-except"))
        return false;
    const qsizetype equals = word.indexOf(QLatin1Char('='));
    if (equals < 0)
        return true;
    for (const QString& folder : word.mid(equals + 1).split(QLatin1Char(','))) {
        if (!folder.trimmed().isEmpty())
            return false;
    }
    return true;
}

} // namespace

std::optional<QString> foreignSwitch(const QStringList& arguments)
{
    // Every word is looked at, also after "--": a browser that stops reading switches there
    // loses nothing by being refused, and one that does not cannot slip one past.
    for (const QString& word : switchWords(arguments)) {
        const auto name = switchName(word);
        if (!name)
            continue;
        for (const char* foreign : foreignSwitches) {
            if (*name == QLatin1String(foreign) && !namesNoExtension(*name, word))
                return word;
        }
    }
    return std::nullopt;
}

bool childProcess(const QStringList& arguments)
{
    for (const QString& word : switchWords(arguments)) {
        const auto name = switchName(word);
        if (name && (*name == QLatin1String("type") || *name == QLatin1String("contentproc")))
            return true;
    }
    return false;
}

namespace {

// A settings file read whole; none when it is there but cannot be read whole (too large, or
// unreadable), an empty text when there is none.
std::optional<QByteArray> readWhole(const QString& path)
{
    // A profile's prefs.js runs to a few hundred kilobytes; Firefox reads it whole however large.
    constexpr qint64 most = 64 << 20;
    QFile file(path);
    if (!file.exists())
        return QByteArray();
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray text = file.read(most + 1);
    if (text.size() > most || !file.atEnd())
        return std::nullopt;
    return text;
}

QByteArray readSmall(const QString& path)
{
    return readWhole(path).value_or(QByteArray());
}

// The value after a switch: "-profile <dir>" or "--profile=<dir>".
std::optional<QString> switchValue(const QStringList& arguments, const QString& wanted)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& word = arguments.at(i);
        const auto name = switchName(word);
        if (!name || name->compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        const qsizetype equals = word.indexOf(QLatin1Char('='));
        if (equals >= 0)
            return word.mid(equals + 1);
        if (i + 1 < arguments.size())
            return arguments.at(i + 1);
    }
    return std::nullopt;
}

struct IniProfile {
    QString name;
    QString path;
    bool isDefault = false;
};

// profiles.ini: [ProfileN] sections (Name, Path, IsRelative, Default=1) and [Install…] sections
// whose Default names the profile that installation starts with.
void readProfilesIni(const QString& folder, QList<IniProfile>& profiles, QStringList& installDefaults)
{
    const QByteArray text = readSmall(QDir(folder).filePath(QStringLiteral("profiles.ini")));
    QString section;
    QHash<QString, QHash<QString, QString>> sections;
    QStringList order;
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2);
            order.append(section);
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0 && !section.isEmpty())
            sections[section].insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    const auto resolve = [&folder](const QString& path, bool relative) {
        return relative || QFileInfo(path).isRelative() ? QDir(folder).filePath(path) : path;
    };
    for (const QString& name : order) {
        const auto& values = sections[name];
        if (name.startsWith(QLatin1String("Install"), Qt::CaseInsensitive) && !values.value(QStringLiteral("Default")).isEmpty())
            installDefaults.append(resolve(values.value(QStringLiteral("Default")), false));
        if (name.startsWith(QLatin1String("Profile"), Qt::CaseInsensitive) && !values.value(QStringLiteral("Path")).isEmpty())
            profiles.append({values.value(QStringLiteral("Name")),
                resolve(values.value(QStringLiteral("Path")), values.value(QStringLiteral("IsRelative")) == QLatin1String("1")),
                values.value(QStringLiteral("Default")) == QLatin1String("1")});
    }
}

} // namespace

QStringList firefoxProfiles(const PeerProcess& process)
{
    // A relative folder is Firefox's own working folder's, not ours.
    const auto resolved = [&process](const QString& path) {
        if (!QFileInfo(path).isRelative())
            return path;
        return process.cwd.isEmpty() ? QString() : QDir(process.cwd).filePath(path);
    };
    if (const auto given = switchValue(process.arguments, QStringLiteral("profile")))
        return {resolved(*given)};
    if (!process.profileVariable.isEmpty())
        return {resolved(process.profileVariable)};
    QList<IniProfile> profiles;
    QStringList installDefaults;
    if (!process.home.isEmpty())
        readProfilesIni(QDir(process.home).filePath(QStringLiteral(".mozilla/firefox")), profiles, installDefaults);
    const QString configHome = !process.configHome.isEmpty() ? process.configHome
        : process.home.isEmpty()                              ? QString()
                                                              : QDir(process.home).filePath(QStringLiteral(".config"));
    if (!configHome.isEmpty())
        readProfilesIni(QDir(configHome).filePath(QStringLiteral("mozilla/firefox")), profiles, installDefaults);
    QStringList out;
    const auto add = [&out](const QString& path) {
        if (!out.contains(path))
            out.append(path);
    };
    if (const auto named = switchValue(process.arguments, QStringLiteral("p")); named && !named->startsWith(QLatin1Char('-'))) {
        for (const IniProfile& profile : profiles) {
            if (profile.name == *named)
                add(profile.path);
        }
        return out;
    }
    for (const QString& path : installDefaults)
        add(path);
    for (const IniProfile& profile : profiles) {
        if (profile.isDefault || profiles.size() == 1)
            add(profile.path);
    }
    return out;
}

namespace {

// Skips blanks and comments ("//" and "#" to the line's end, "/* … */") from `at`.
qsizetype skipBlank(QByteArrayView text, qsizetype at)
{
    while (at < text.size()) {
        const char c = text[at];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++at;
        } else if (c == '#' || (c == '/' && at + 1 < text.size() && text[at + 1] == '/')) {
            const qsizetype end = text.indexOf('\n', at);
            at = end < 0 ? text.size() : end + 1;
        } else if (c == '/' && at + 1 < text.size() && text[at + 1] == '*') {
            const qsizetype end = text.indexOf("*/", at + 2);
            at = end < 0 ? text.size() : end + 2;
        } else {
            break;
        }
    }
    return at;
}

// The string literal that starts at `at` with its escapes undone, as the preferences parser reads
// it ("\x2e" and "\u002e" are a dot there); `at` moves past it. None when it does not close.
std::optional<QString> literal(QByteArrayView text, qsizetype& at)
{
    const char quote = text[at];
    QByteArray bytes;
    for (qsizetype i = at + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == quote) {
            at = i + 1;
            return QString::fromUtf8(bytes);
        }
        if (c != '\\' || i + 1 >= text.size()) {
            bytes += c;
            continue;
        }
        const char e = text[++i];
        const int digits = e == 'x' ? 2 : e == 'u' ? 4 : 0;
        if (digits && i + digits < text.size()) {
            bool ok = false;
            const uint code = text.sliced(i + 1, digits).toByteArray().toUInt(&ok, 16);
            if (ok) {
                bytes += QString(QChar(char16_t(code))).toUtf8();
                i += digits;
                continue;
            }
        }
        bytes += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
    }
    return std::nullopt;
}

// Whether a preferences text sets the check of signatures off: the name, as any string literal
// outside comments spells it, then a comma and false. Every setting of it counts (pref, user_pref, sticky_pref,
// lockPref; also one after another that sets it on again): what the file does last is Firefox's
// reading, and a file that could mean "off" is not vouched for.
bool setsSignaturesOff(QByteArrayView text)
{
    static const QString name = QStringLiteral("xpinstall.signatures.required");
    for (qsizetype at = skipBlank(text, 0); at < text.size(); at = skipBlank(text, at)) {
        const char c = text[at];
        if (c != '"' && c != '\'') {
            ++at;
            continue;
        }
        // A string that never closes leaves the rest of the file to however the parser recovers.
        const auto value = literal(text, at);
        if (!value)
            return true;
        if (value->compare(name, Qt::CaseInsensitive) != 0)
            continue;
        qsizetype next = skipBlank(text, at);
        if (next >= text.size() || text[next] != ',')
            continue;
        next = skipBlank(text, next + 1);
        if (text.sliced(next).startsWith("false"))
            return true;
    }
    return false;
}

} // namespace

bool signaturesOff(const QString& profile)
{
    // user.js is read over prefs.js at every start, and prefs.js keeps what was set on the
    // settings page. A file that cannot be read whole could say anything past what was read.
    if (profile.isEmpty())
        return true;
    for (const char* name : {"prefs.js", "user.js"}) {
        const auto text = readWhole(QDir(profile).filePath(QLatin1String(name)));
        if (!text || setsSignaturesOff(*text))
            return true;
    }
    return false;
}

bool extensionAllowed(const QStringList& hostArguments, const QStringList& chromiumIds, const QStringList& firefoxIds)
{
    static const QRegularExpression origin(QStringLiteral("^chrome-extension://([a-p]{32})/$"));
    if (hostArguments.size() >= 2) {
        const QRegularExpressionMatch match = origin.match(hostArguments.at(1));
        if (match.hasMatch())
            return chromiumIds.contains(match.captured(1));
    }
    // Firefox: the manifest's path, then the extension's id.
    return hostArguments.size() >= 3 && hostArguments.at(1).endsWith(QLatin1String(".json"))
        && firefoxIds.contains(hostArguments.at(2));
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
    if (!Browsers::byProgram(inside) || !InstalledFiles::systemOwned(process.exe, base))
        return Verdict::notBrowser;
    // Code loaded from anywhere the user can write to is as good as a preloaded library.
    const auto installed = [&base](const QString& file) {
        return InstalledFiles::systemOwned(file) || InstalledFiles::systemOwned(file, base);
    };
    if (process.tampered || !PeerProcesses::runsOnly(process, installed))
        return Verdict::tampered;
    // A command line that cannot be read cannot be vouched for.
    if (process.arguments.isEmpty() || childProcess(process.arguments))
        return process.arguments.isEmpty() ? Verdict::runsOthers : Verdict::childProcess;
    if (foreignSwitch(process.arguments))
        return Verdict::runsOthers;
    if (Browsers::byProgram(inside)->family == Browser::Family::firefox) {
        for (const QString& profile : firefoxProfiles(process)) {
            if (signaturesOff(profile))
                return Verdict::unsignedExtensions;
        }
    }
    return Verdict::browser;
}

} // namespace BrowserParent
