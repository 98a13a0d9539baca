#pragma once
// The trust kit the maker's apps share: is the process or program at the other end one of the
// maker's own apps? On Linux there are no code signatures, so the proof is the same one the bridge
// uses (CallerChecking): the peer runs the program that the system installed for that app (its
// "com.quenor.<id>.desktop" file, or one of the two git programs), read from /proc with its start
// time checked before and after; a traced or preloaded peer is unknown. A match reads as a
// signature of the maker's team. The kit also keeps two per-user lists, the apps the person turned
// off and the apps that have connected, and announces connections to the other apps.
#include "platform/peers/PeerProcess.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

class SettingsStore;

namespace QNTrust {

inline const QString offKey = QStringLiteral("qnTrustTurnedOff");
inline const QString connectedKey = QStringLiteral("qnTrustConnected");
inline const QString appsChanged = QStringLiteral("com.quenor.apps.changed");

// The maker's team identifier, a setting of the build shared with the rest of the application.
QString teamID();

// Bundle identifier → display name, nine rows; short id → bundle identifier, eight rows; the seven
// apps a person sees, in the order lists show them.
const QList<std::pair<QString, QString>>& apps();
const QList<std::pair<QString, QString>>& ids();
const QStringList& appIDs();

// Who is asking. `peer` stands for a socket peer as the kernel saw it when it connected (its
// credentials); `pid` for a running process; `program` for a program file on disk.
struct Caller {
    enum class Kind { peer, pid, program };
    Kind kind = Kind::pid;
    PeerCredentials credentials; // peer: pid and uid; pid: the pid alone
    QString path; // program
    static Caller peer(PeerCredentials credentials) { return {Kind::peer, credentials, {}}; }
    static Caller pid(qint64 pid) { return {Kind::pid, {pid, 0}, {}}; }
    static Caller program(QString path) { return {Kind::program, {}, std::move(path)}; }
    bool operator==(const Caller&) const = default;
};

struct Signature {
    QString identifier;
    std::optional<QString> teamID;
    bool developerID = false;
    bool operator==(const Signature&) const = default;
};

struct App {
    QString appID;
    QString name;
    bool operator==(const App&) const = default;
};

// Replaceable before use (tests); otherwise the defaults below.
using Checker = std::function<std::optional<Signature>(const Caller&)>;
Checker& checker(); // realSignature
void setDefaults(SettingsStore* store); // none: the application's settings store
SettingsStore& defaults();
std::function<void(const QString& appID)>& announce(); // posts appsChanged with the id

// The installed program a caller runs, as a signature of the maker's team; none when it runs
// nothing the system installed for one of the maker's apps.
std::optional<Signature> realSignature(const Caller& caller);

std::optional<App> quenorApp(const std::optional<Caller>& caller);
// As quenorApp, but none for an app the person turned off.
std::optional<App> verifiedApp(const std::optional<Caller>& caller);
bool isQuenorApp(qint64 pid);
bool isQuenorApp(const PeerCredentials& peer);
bool isQuenorProgram(const QString& path);

bool isTurnedOff(const QString& appID);
bool hasConnected(const QString& appID);
void setTurnedOff(const QString& appID, bool off);
void setConnected(const QString& appID, bool on);
// The lists as stored, sorted; a missing or malformed value reads as empty.
QStringList turnedOff();
QStringList connected();

std::optional<QString> name(const QString& appID);
std::optional<QString> nameOfID(const QString& id);

} // namespace QNTrust
