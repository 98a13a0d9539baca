#pragma once
// Which installed application the desktop hands a link of a given scheme to, and whether that
// application is part of the system: installed by the administrator, not by the user.
//
// Linux has no code signatures. An application counts as installed by the system when its
// .desktop file and the program it runs are owned by root, writable by nobody else, and live
// under /usr or /opt, in folders that are root's as well. Anything a user could have put in
// place or changed fails the test.
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

struct SchemeHandler {
    QString desktopId; // "com.quenor.pellan.desktop"
    QString desktopFile; // absolute path of that file
    bool operator==(const SchemeHandler&) const = default;
};

class AppHandlers {
public:
    virtual ~AppHandlers() = default;

    // The application that opens <scheme>: links, or nullopt when none does (or the scheme is not
    // a valid URL scheme).
    virtual std::optional<SchemeHandler> handlerFor(const QString& scheme) const = 0;
    // Whether the .desktop file and the program it runs are installed by the system.
    virtual bool isSystemInstalled(const QString& desktopFile) const = 0;

    // RFC 3986: a letter, then letters, digits, "+", "-" or ".".
    static bool isValidScheme(const QString& scheme);
};

// The desktop's own answer, read from the freedesktop.org files: mimeapps.list defaults first (per
// desktop, then general; user, then system), then the applications that declare the scheme.
class XdgAppHandlers : public AppHandlers {
public:
    struct Dirs {
        QStringList config; // $XDG_CONFIG_HOME, then $XDG_CONFIG_DIRS
        QStringList data; // $XDG_DATA_HOME, then $XDG_DATA_DIRS
        QStringList desktops; // $XDG_CURRENT_DESKTOP, lower case
        QStringList path; // $PATH, for programs named without a folder
        static Dirs fromEnvironment();
    };

    explicit XdgAppHandlers(Dirs dirs = Dirs::fromEnvironment());

    std::optional<SchemeHandler> handlerFor(const QString& scheme) const override;
    bool isSystemInstalled(const QString& desktopFile) const override;

    // The program a .desktop file runs (first word of Exec), symlinks resolved; empty when there
    // is none or it cannot be found.
    QString programOf(const QString& desktopFile) const;

    // The file, and every folder above it, owned by root and not writable by group or others; the
    // file's real path under /usr/ or /opt/.
    static bool systemOwned(const QString& path);
    // The same with /usr/ and /opt/ inside `root`, which tests give to keep an installation of
    // their own apart from the machine's; the folders above the root are held to the same rule.
    static bool systemOwnedUnder(const QString& path, const QString& root);

private:
    QString desktopFileFor(const QString& desktopId) const;
    Dirs m_dirs;
};

// A table for tests and the demonstration run.
class MemoryAppHandlers : public AppHandlers {
public:
    void setHandler(const QString& scheme, const SchemeHandler& handler, bool systemInstalled);
    void removeHandler(const QString& scheme);

    std::optional<SchemeHandler> handlerFor(const QString& scheme) const override;
    bool isSystemInstalled(const QString& desktopFile) const override;

private:
    QHash<QString, SchemeHandler> m_handlers;
    QSet<QString> m_installed;
};
