#pragma once
// Application-wide constants and the few values that follow the command line: names and
// identifiers, the locking, sync and clipboard times, the server addresses and the settings store.
// Nothing here is written by the rest of the program.
#include "app/launch/AppOptions.h"
#include "platform/SharedSettings.h"

#include <QString>
#include <QUrl>
#include <optional>


namespace AppConfig {

// Seconds. Plain constants: no setting or option changes them.
inline constexpr double lockAfter = 600;
inline constexpr double syncEvery = 8;
inline constexpr double clearClipboardAfter = 60;

QString appName();
QString appID();
// The application's tag towards the servers; it also names the person's own space.
QString serverAppTag();

// The code-signing team of the maker's apps: a deployment setting, taken from the environment
// setting QUENOR_RARIV_TEAM_ID when it holds ten capital letters or digits, else the built-in one.
QString teamID();

// The maker's web store page, made once.
QUrl storeLink();

// The command-line options, parsed once (at launch, or at the first call before it) and kept.
AppOptions options();
bool isDemo();

// The vault server: the --server address, else the built-in one.
QUrl server();
// The maker's account site: the --account-server address, else the built-in one.
QUrl accountServer();
// Whether `server()` is the local test store: its host is exactly 127.0.0.1 or localhost.
bool isLocalStore();

// The display name of one of the maker's apps, by its tag (matched exactly).
QString appName(const QString& tag);

// The application's settings store, made on first use: under --demo a separate file,
// "com.quenor.vault.demo", emptied at that moment so every demonstration starts clean; otherwise
// the application's own "com.quenor.vault". Both are INI files under <config>/Quenor/.
SettingsStore& defaults();

// The "siteIcons" setting of the defaults: on unless a false is stored.
bool siteIconsOn();
void setSiteIconsOn(bool on);

// Tests replace the arguments (nullopt: the process's own) and forget the settings store so the
// next defaults() makes it again.
void setArgumentsForTesting(std::optional<QStringList> arguments);
void resetDefaultsForTesting();

} // namespace AppConfig
