#pragma once
// The self-updater: a signed feed checked once a day and from the menu, an offer, and an install
// that unpacks the new version beside the running one, turns the `current` link to it and starts
// it again. A copy that the system's package manager installed never updates itself. Everything
// here runs on the main thread.
#include "platform/Clock.h"
#include "update/UpdateFeed.h"
#include "update/UpdateInstall.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QAction;
class QObject;
class QWidget;

namespace QuenorUpdate {

// What the updater knows of this copy and the maker: build settings, read from the running
// program on first use; tests put values of their own in their place.
struct Settings {
    QByteArray publicKey; // the maker's Ed25519 key that signs feeds (32 bytes; empty: nothing verifies)
    QString siteHost; // the maker's web site that serves the feed
    QString version; // this copy's version and build
    QString build;
    qint64 maxDownload = qint64(512) << 20; // bytes
    UnpackLimits unpack;
    std::optional<Place> place; // none: this copy cannot replace itself
    bool packaged = false; // the package manager owns this copy
    Clock clock;
    // Starts the program again once this process has ended, and quits.
    std::function<void(const QString& program)> relaunch;
    // Supplies the download address instead of the feed's "url" when set.
    std::function<QCoro::Task<std::optional<QUrl>>(Feed)> downloadLink;
};
Settings& settings();

// Settings in the application's own store: a test feed address (honoured only for plain http to
// this computer; any text at all lifts the once-a-day limit) and the last successful check.
inline const QString feedKey = QStringLiteral("QuenorUpdateFeed");
inline const QString lastCheckKey = QStringLiteral("QuenorUpdate.lastCheck");

QString appID();
QString feedID(); // the last piece of the bundle identifier: "vault"
QString appName();
QString currentVersion();
QString currentBuild();

// The feed's address: the test feed when it is local, else https://<site>/updates/<feedID>.json.
std::optional<QUrl> feedURL();

// Whether this copy can update itself: not owned by a package and in an install folder of its own.
bool canInstall();

// Checks now and then every three hours (silent checks: at most once a day). A second call
// checks again but adds no second timer. Not under --demo.
void start();
// One check; `saying` when the person asked from the menu. Returns at once.
void check(bool saying = false);
// The same, awaitable: it ends once any alert or offer it shows is done.
QCoro::Task<void> checkNow(bool saying);
bool isChecking();

// The menu's "Check for Updates…", or an item saying that updates come from the package manager.
QAction* menuItem(QObject* parent = nullptr);

// Asks the person about a newer, signed feed. Not asked and in the background: waits until the
// application is active again.
QCoro::Task<void> offer(Feed feed, bool asked);
void waitForYou(Feed feed);
// The progress panel while an install runs, else nullptr.
QWidget* window();

// Downloads, checks and puts the feed's version in place, then asks for the relaunch. None on
// success, else the message for the person.
QCoro::Task<std::optional<QString>> install(Feed feed);

// Starts `program` once this process has ended, then quits the application.
void relaunch(const QString& program);

// Plugs the updater into the application's launch and menu.
void plugIn();

} // namespace QuenorUpdate
