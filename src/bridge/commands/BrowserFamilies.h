#pragma once
// The two command families the browser extension reaches through qv: peek and unlock, and
// password saving. The route hands them requests only from qv started by a system browser as its
// native host (or under allowAll), so they trust the request's "via" as the browser's name.
// Replies are English only: the extension shows them, not the Rariv.
#include "bridge/server/LocalBridge.h"
#include "core/logins/VaultSaveLogin.h"
#include "core/logins/VaultSignInWith.h"
#include "core/records/VaultEntry.h"
#include "platform/Clock.h"
#include "platform/SeamSlots.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <functional>
#include <optional>

class SettingsStore;
class VaultSpace;

// What the browser families reach outside themselves. A hook left empty reads as locked, empty
// or doing nothing.
struct BrowserHooks {
    std::function<bool()> unlocked;
    std::function<QList<VaultEntry>()> entries;
    Clock clock;
    // The fill engine's in-place unlock: whether the one running (or last run) opens by the
    // fingerprint check, whether it is running, and starting it (it brings the main window forward
    // where it cannot unlock here).
    std::function<bool()> unlocksWithFingerprint;
    std::function<bool()> unlocking;
    std::function<void()> unlockHere;
    std::function<QCoro::Task<VaultSpace>()> vaultSpace;
    std::function<QCoro::Task<void>()> refresh;
    std::function<SettingsStore&()> settings; // AppConfig::defaults() in the application
    RARIV_SLOTS(unlocked, entries, clock, unlocksWithFingerprint, unlocking, unlockHere, vaultSpace, refresh, settings)
};

namespace BrowserUnlock {

constexpr double waitSeconds = 120;
constexpr int pollMs = 250;
constexpr int maxLogins = 12;

bool serves(const QString& command);

// The peek document as compact JSON: {"locked":true}, or {"logins":[…]} with at most 12 logins of
// the host, most recently used first. Titles, user names and providers only.
QString peek(const BrowserHooks& hooks, const QString& host);

// Opens the Rariv for a request: true at once when open, else starts one unlock (never a second
// while one runs) and polls every 0.25 s until it opens or 120 s pass (by the hooks' clock). The
// completion runs exactly once, on the main thread; nothing blocks.
void unlock(const BrowserHooks& hooks, std::function<void(bool)> done);

void handle(const BrowserHooks& hooks, const LocalBridge::Routed& routed, const LocalBridge::Reply& reply);

} // namespace BrowserUnlock

class PasswordSaving : public QObject {
    Q_OBJECT
public:
    explicit PasswordSaving(BrowserHooks hooks, QObject* parent = nullptr);

    static bool serves(const QString& command);

    static constexpr int maxChecks = 30;
    static constexpr double checkWindow = 60;

    // "offerToSave": a missing value, or one that does not read as a boolean, is on.
    bool isOn() const;
    void setOn(bool on);
    VaultNeverSave never() const;
    void setNever(const VaultNeverSave& never);
    // "loginLastUsed": entry id (upper-case UUID text) → seconds since 1970. A map holding any
    // value that is not a number reads as empty.
    void noteUsed(const VaultEntry& entry);
    std::optional<double> lastUsed(const VaultEntry& entry) const { return lastUsed(m_hooks.settings(), entry); }
    static std::optional<double> lastUsed(SettingsStore& settings, const VaultEntry& entry);
    static std::optional<double> lastUsed(SettingsStore& settings, const QUuid& id);
    // Every recorded last use at once (seconds since 1970), for lists that rank a whole vault.
    static QHash<QUuid, double> lastUses(SettingsStore& settings);

    void handle(const QString& command, const QStringList& args, const QString& browser, LocalBridge::Reply reply);

Q_SIGNALS:
    void changed();

private:
    // Counts one answer that tells something about a stored login ("check", and the verdicts of
    // "save" and "signedInWith"): every caller shares one count of 30 a minute, refused ones
    // included. False when the count is over.
    bool takeGuess();
    QString key(const QString& host, const QString& user) const;
    QList<VaultEntry> mine() const;
    double now() const;
    QCoro::Task<void> save(QString host, QString user, QString password, QString browser, LocalBridge::Reply reply);
    QCoro::Task<void> signedInWith(
        QString host, VaultSignInWith::Provider provider, QString account, QString browser, LocalBridge::Reply reply);

    BrowserHooks m_hooks;
    QSet<QString> m_notNow;
    QList<double> m_checks;
};

namespace BrowserFamilies {

// Puts both families into the bridge's slots; the instance lives as long as the process.
PasswordSaving& install(BrowserHooks hooks);
// The instance install() made; none before it.
PasswordSaving* installed();
// The hooks the families were installed with; empty ones before.
const BrowserHooks& installedHooks();
// Empties the slots again (tests).
void remove();

} // namespace BrowserFamilies
