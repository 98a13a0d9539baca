#pragma once
// The Passwords, Codes and approvals and Apps and tools pages of the Settings window, and what
// their buttons do. install() puts the three pages into SettingsWindow::seams().
//
// What these pages reach in neighbours not built yet (the daily scan, the Trash backup, the
// drive sign-ins, disconnecting an app, the Family, activity and Quenor apps sheets) comes through
// seams(); an empty slot behaves as a vault without that feature: its button is left out or its
// block says it is not in this build. Main thread only.
#include "platform/SeamSlots.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QObject;
class QWidget;
class SettingsWindow;
class PasswordSaving;

namespace SettingsPages {

void install();

// One read-only drive sign-in kept for Quenor Ostrim.
struct DriveSignIn {
    QString key; // provider raw value, a dot and the account
    QString label;
    QDateTime since;
};

struct DriveProvider {
    QString rawValue;
    QString name;
    QString brand;
};
// google, microsoft, dropbox, in that order.
QList<DriveProvider> driveProviders();

struct Seams {
    // Password saving of the browser family; none: the one installed in this process.
    std::function<PasswordSaving*()> passwordSaving;
    // Turning the daily scan on starts its timers.
    std::function<void()> startDailyScan;
    // The Trash backup: its status line, the new choice (stored and followed by the backup) and a
    // manual run. trashWatch calls `changed` whenever the backup's choice or line changes, for as
    // long as `owner` lives.
    std::function<QString()> trashLine;
    std::function<void(bool on)> trashChanged;
    std::function<void()> trashNow;
    std::function<void(QObject* owner, std::function<void()> changed)> trashWatch;
    // Revokes one grant of a connected app (or restores it when `undo`); throws on failure.
    std::function<QCoro::Task<void>(QString grant, bool undo)> disconnect;
    // Sheets that open in place of Settings, over the window it was attached to.
    std::function<void(QWidget* over)> family;
    std::function<void(QWidget* over)> activity;
    std::function<void(QWidget* over)> quenorApps;
    // Drive sign-ins.
    std::function<QList<DriveSignIn>(const QString& provider)> signIns;
    std::function<bool(const QString& provider)> canSignIn;
    std::function<void(const QString& provider, QWidget* over)> signIn;
    std::function<std::optional<DriveSignIn>(const QString& key)> signOut;
    std::function<void(const DriveSignIn& signIn)> putBack;
    // Shows a folder in the file manager.
    std::function<void(const QString& path)> reveal;
    // The application's command-line helper: qv beside the running program; tests name another.
    std::function<QString()> qvPath;
    RARIV_SLOTS(passwordSaving, startDailyScan, trashLine, trashChanged, trashNow, trashWatch, disconnect, family, activity,
        quenorApps, signIns, canSignIn, signIn, signOut, putBack, reveal, qvPath)
};
Seams& seams();

// "scan.daily" (on unless stored as false) and "scan.last" (seconds since 1970; none before the
// first run).
bool dailyScanOn();
void setDailyScanOn(bool on);
std::optional<QDateTime> dailyScanLast();

// "macTrashBackup": true only when chosen on.
bool trashBackupOn();
void setTrashBackupOn(bool on);

} // namespace SettingsPages

// The browser and command-line connection of the Apps and tools page.
namespace ToolLinks {

// The text as one word for a POSIX shell: in single quotes, each single quote as '\''.
QString shellQuote(const QString& text);

// The command that links `qv` into `folder` from a terminal (with sudo when asked).
QString linkCommand(const QString& qv, const QString& folder, bool sudo);

// Makes `folder`/qv a symbolic link to `qv`, creating the folder. An existing link is replaced; an
// existing file that is not a link is left alone. Gives the failure, or none.
std::optional<QString> linkInto(const QString& qv, const QString& folder);

// Where the person's own programs go: ~/.local/bin.
QString userBin();

struct BrowserSetup {
    QStringList manifests; // the manifest files that now hold the text
    bool noIds = false; // no extension id is configured, so no manifest was written
    QString extension; // the copied extension folder; empty when there was none to copy
};

// Writes the native-messaging manifests for the browsers found under `configHome` and `home`, and
// copies the extension folder `source` (when it exists) to `dataHome`/Quenor Rariv/Chrome Extension.
BrowserSetup connectBrowsers(
    const QString& configHome, const QString& home, const QString& dataHome, const QString& qv, const QString& source);

// The same with this person's folders, the running qv and the installed extension.
BrowserSetup connectBrowsers();

// The extension folder shipped with the application; empty when it has none.
QString extensionSource();

QString qvPath();
// The installed helper: `qv` beside this program, resolved.
QString installedQv();

} // namespace ToolLinks
