/*
 * Finds the application for a link scheme by reading the desktop's files afresh on each call, so a
 * changed default counts at the next lookup. The handler search gathers ids in order of precedence
 * and turns each into a path; an id that leads to no usable file falls through to the next one.
 * The ownership check starts from such a path, works out the program behind it and needs both to
 * pass. The folders searched are fixed when the object is made. The in-memory variant answers the
 * same two questions from a table.
 */
#include "platform/apps/AppHandlers.h"

#include "platform/peers/InstalledFiles.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>

#include <sys/stat.h>

namespace {

// A variable that is unset, empty or holds nothing but colons gives the fallback; "/a::/b" gives
// the two entries "/a" and "/b".
QStringList envList(const char* name, const QStringList& fallback)
{
    const QString value = qEnvironmentVariable(name);
    QStringList parts = value.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? fallback : parts;
}

// The keys of one group of a desktop-entry style file ("[Default Applications]"). Comments and
// other groups are skipped; the first value of a key wins, as the Desktop Entry format has it.
QHash<QString, QString> readGroup(const QString& path, const QString& group)
{
    QHash<QString, QString> values;
    QFile file(path);
    // An unreadable file looks the same to callers as one without the group: every lookup then
    // gives an empty value.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return values;
    QTextStream in(&file);
    bool inGroup = false;
    const QString header = QLatin1Char('[') + group + QLatin1Char(']');
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Any other header ends the group, so an Exec line under a "[Desktop Action ...]"
            // header is never taken for the application's own.
            inGroup = line == header;
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Drops lines without "=" (-1) and lines with an empty key (0). Only the first "=" splits,
        // so a value may hold more of them.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        if (!values.contains(key))
            values.insert(key, line.mid(eq + 1).trimmed());
    }
    return values;
}

QStringList idList(const QString& value)
{
    // Lists usually end in a semicolon: "a.desktop;b.desktop;" gives two ids and no empty third.
    return value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

// The first word of an Exec line, with the quoting the desktop-entry format allows.
QString firstWord(const QString& exec)
{
    // For example, "/opt/My App/run" in double quotes followed by %U gives /opt/My App/run: the
    // quotes go, the space inside them stays. A quote left open runs to the end of the line.
    QString word;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            // Inside quotes a backslash makes the next character literal, so an escaped quote does
            // not close the word.
            if (c == QLatin1Char('\\') && i + 1 < exec.size())
                word += exec.at(++i);
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                word += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c.isSpace()) {
            // Spaces before the word are skipped; the first one after it ends the loop.
            if (!word.isEmpty())
                break;
        } else {
            word += c;
        }
    }
    return word;
}

} // namespace

bool AppHandlers::isValidScheme(const QString& scheme)
{
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*$"));
    return shape.match(scheme).hasMatch();
}

XdgAppHandlers::Dirs XdgAppHandlers::Dirs::fromEnvironment()
{
    Dirs dirs;
    // The user's folder comes before the system's, and the lookups stop at the first match, so the
    // user's choice wins.
    dirs.config = QStringList {Paths::configHome()} + envList("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
    dirs.data = QStringList {Paths::dataHome()}
        + envList("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
    // Kept in the order given, since each name becomes a file name prefix: "ubuntu:GNOME" looks
    // for ubuntu-mimeapps.list, then gnome-mimeapps.list.
    for (const QString& desktop : envList("XDG_CURRENT_DESKTOP", {}))
        dirs.desktops << desktop.toLower();
    dirs.path = envList("PATH", {QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    return dirs;
}

XdgAppHandlers::XdgAppHandlers(Dirs dirs)
    : m_dirs(std::move(dirs))
{ }

QString XdgAppHandlers::desktopFileFor(const QString& desktopId) const
{
    // The id becomes part of a path below, so one with a slash is refused before it can name a
    // file elsewhere.
    if (desktopId.contains(QLatin1Char('/')) || !desktopId.endsWith(QLatin1String(".desktop")))
        return {};
    // "vendor-app.desktop" may also live at "vendor/app.desktop".
    QStringList candidates {desktopId};
    // Only the first dash is replaced: "kde-foo-bar.desktop" also tries "kde/foo-bar.desktop". An
    // id that starts with a dash gets no second form.
    if (const qsizetype dash = desktopId.indexOf(QLatin1Char('-')); dash > 0)
        candidates << desktopId.left(dash) + QLatin1Char('/') + desktopId.mid(dash + 1);
    for (const QString& dir : m_dirs.data)
        for (const QString& candidate : candidates) {
            const QString path = dir + QStringLiteral("/applications/") + candidate;
            if (QFileInfo(path).isFile()) {
                const auto entry = readGroup(path, QStringLiteral("Desktop Entry"));
                // A hidden entry ends the whole search instead of moving on, so a user's file can
                // mask the system's file of the same id.
                if (entry.value(QStringLiteral("Hidden")) == QLatin1String("true"))
                    return {};
                return path;
            }
        }
    return {};
}

std::optional<SchemeHandler> XdgAppHandlers::handlerFor(const QString& scheme) const
{
    if (!isValidScheme(scheme))
        return std::nullopt;
    // readGroup compares keys exactly, so the scheme is lowered first: "HTTPS" looks for
    // x-scheme-handler/https.
    const QString mime = QStringLiteral("x-scheme-handler/") + scheme.toLower();

    // The order is the precedence: within a folder the per-desktop lists come before the general
    // one, and all config folders come before any data folder.
    QStringList lists;
    for (const QString& dir : m_dirs.config) {
        for (const QString& desktop : m_dirs.desktops)
            lists << dir + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list");
        lists << dir + QStringLiteral("/mimeapps.list");
    }
    for (const QString& dir : m_dirs.data) {
        for (const QString& desktop : m_dirs.desktops)
            lists << dir + QStringLiteral("/applications/") + desktop + QStringLiteral("-mimeapps.list");
        lists << dir + QStringLiteral("/applications/mimeapps.list");
    }
    for (const QString& list : lists)
        for (const QString& id : idList(readGroup(list, QStringLiteral("Default Applications")).value(mime)))
            if (const QString file = desktopFileFor(id); !file.isEmpty())
                return SchemeHandler {id, file};

    // No default chosen: the first application that declares the scheme, by the desktop's caches
    // and then by the files themselves.
    for (const QString& dir : m_dirs.data) {
        // Each data folder is finished, cache first and then its files, before the next one is
        // tried.
        const QString folder = dir + QStringLiteral("/applications");
        for (const QString& id :
            idList(readGroup(folder + QStringLiteral("/mimeinfo.cache"), QStringLiteral("MIME Cache")).value(mime)))
            if (const QString file = desktopFileFor(id); !file.isEmpty())
                return SchemeHandler {id, file};
        // Sorted by name, so that the pick among several applications does not depend on the order
        // the file system lists them in.
        const QStringList names = QDir(folder).entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
        for (const QString& name : names) {
            const auto entry = readGroup(folder + QLatin1Char('/') + name, QStringLiteral("Desktop Entry"));
            // The name goes through desktopFileFor again, so an entry that an earlier folder hides
            // is not offered.
            if (idList(entry.value(QStringLiteral("MimeType"))).contains(mime))
                if (const QString file = desktopFileFor(name); !file.isEmpty())
                    return SchemeHandler {name, file};
        }
    }
    return std::nullopt;
}

QString XdgAppHandlers::programOf(const QString& desktopFile) const
{
    const auto entry = readGroup(desktopFile, QStringLiteral("Desktop Entry"));
    const QString word = firstWord(entry.value(QStringLiteral("Exec")));
    if (word.isEmpty())
        return {};
    // A bare name is searched in the folders of m_dirs.path alone. A word with a slash is taken as
    // it stands, and a relative one such as "bin/app" then fails the absolute path test.
    const QString found = word.contains(QLatin1Char('/')) ? word : QStandardPaths::findExecutable(word, m_dirs.path);
    if (found.isEmpty() || !QFileInfo(found).isAbsolute())
        return {};
    // Also empty when the file does not exist, which callers treat as no program.
    return QFileInfo(found).canonicalFilePath();
}

bool XdgAppHandlers::systemOwned(const QString& path)
{
    return systemOwnedUnder(path, QStringLiteral("/"));
}

bool XdgAppHandlers::systemOwnedUnder(const QString& path, const QString& root)
{
    return InstalledFiles::systemOwned(path, root);
}

bool XdgAppHandlers::isSystemInstalled(const QString& desktopFile) const
{
    // Both must pass: a system desktop file whose program cannot be found counts as not installed.
    if (!systemOwned(desktopFile))
        return false;
    const QString program = programOf(desktopFile);
    return !program.isEmpty() && systemOwned(program);
}

void MemoryAppHandlers::setHandler(const QString& scheme, const SchemeHandler& handler, bool systemInstalled)
{
    // Lowered here, in removeHandler and in handlerFor alike, so lookups ignore case.
    m_handlers.insert(scheme.toLower(), handler);
    // The mark belongs to the desktop file, not the scheme: when two schemes share a file, the
    // latest call decides for both.
    if (systemInstalled)
        m_installed.insert(handler.desktopFile);
    else
        m_installed.remove(handler.desktopFile);
}

void MemoryAppHandlers::removeHandler(const QString& scheme)
{
    m_handlers.remove(scheme.toLower());
}

std::optional<SchemeHandler> MemoryAppHandlers::handlerFor(const QString& scheme) const
{
    if (!isValidScheme(scheme))
        return std::nullopt;
    const auto it = m_handlers.constFind(scheme.toLower());
    if (it == m_handlers.cend())
        return std::nullopt;
    return *it;
}

bool MemoryAppHandlers::isSystemInstalled(const QString& desktopFile) const
{
    return m_installed.contains(desktopFile);
}
