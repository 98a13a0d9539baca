#pragma once
// The signed-in account: who it is, the keys that open everything it owns, and the client it talks
// through. It comes into being only by signing up (registerAccount, then Pending::finish with the
// e-mailed code) or by signing in; it lives while the vault is unlocked and its keys go with it.
#include "core/OnceShare.h"
#include "core/SecretKey.h"
#include "core/VaultAPI.h"
#include "core/VaultCrypto.h"
#include "core/VaultEntry.h"
#include "core/VaultSpace.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QMap>
#include <memory>
#include <mutex>

class VaultAccount : public std::enable_shared_from_this<VaultAccount> {
public:
    using Json = nlohmann::ordered_json;

    // The rounds a server may ask for at sign-in. Outside this range the sign-in fails with
    // VaultError::unsupported() before any key is derived, so a server can neither weaken nor
    // stall the key derivation; registerAccount refuses the same range before anything is sent.
    static constexpr qint64 minRounds = 10000;
    static constexpr qint64 maxRounds = 10000000;

    // A sign-up waiting for the code the server e-mails.
    struct Pending {
        QString email; // normalised
        SecretKey secretKey;
        VaultCrypto::SymmetricKey unlock;
        std::shared_ptr<VaultAPI> api;

        QCoro::Task<std::shared_ptr<VaultAccount>> finish(QString code) const;
    };

    static QCoro::Task<Pending> registerAccount(
        QString email, QString password, std::shared_ptr<VaultAPI> api, qint64 rounds = VaultCrypto::defaultRounds);
    static QCoro::Task<std::shared_ptr<VaultAccount>> signIn(
        QString email, QString password, SecretKey secretKey, std::shared_ptr<VaultAPI> api);

    // Trims spaces and tabs (not line breaks) at both ends and lower-cases (VaultText::lowerCase).
    static QString normaliseEmail(const QString& email);

    const QString& id() const { return m_id; }
    const QString& email() const { return m_email; }
    VaultAPI& api() const { return *m_api; }
    const std::shared_ptr<VaultAPI>& client() const { return m_api; }
    const VaultCrypto::SymmetricKey& accountKey() const { return m_accountKey; }
    const VaultCrypto::SymmetricKey& agreeKey() const { return m_agreeKey; }
    const VaultCrypto::SymmetricKey& signKey() const { return m_signKey; }

    // The handle of one named space; creates the space's key on first use.
    QCoro::Task<VaultSpace> space(QString name);
    // Every item of every space the account holds a key for, newest first. Items that have not
    // changed since the last call are taken from a cache instead of being opened again.
    QCoro::Task<QList<VaultEntry>> everything();
    QCoro::Task<VaultUsage> usage();

    // Writes a file item back into a folder; returns the path written (VaultFiles::restore).
    QCoro::Task<QString> restore(VaultEntry entry, QString folder, VaultCrypto::Progress progress = {});

    // --- Changes ---
    struct Changes {
        int count = 0; // how many items changed since the cursor
        std::optional<QString> now; // the next cursor, when the server gave one
        bool operator==(const Changes&) const = default;
    };
    // The sync loop's cheap question: has anything changed since `since` (none: ever)?
    QCoro::Task<Changes> changes(std::optional<QString> since);

    // --- People and sharing ---
    // An item this account shares with someone.
    struct Outgoing {
        QUuid item;
        VaultPerson person;
        bool once = false;
        std::optional<double> opened; // when the person opened it
        bool operator==(const Outgoing&) const = default;
    };
    struct Shares {
        QList<VaultEntry> incoming; // opened, each with sharedBy set
        QList<OnceShare> once;
        QList<Outgoing> outgoing;
        bool operator==(const Shares&) const = default;
    };

    // The account holder with this e-mail address (sent as typed). Throws VaultError::damaged()
    // when the answer holds no readable person.
    QCoro::Task<VaultPerson> findPerson(QString email);
    // Gives the person the item's key, sealed to the key-agreement key the server lists for them
    // and signed with this account's signing key.
    QCoro::Task<void> share(VaultEntry entry, VaultPerson person);
    // The same to be seen once: the server keeps it until the person reveals it, then it is gone.
    QCoro::Task<void> shareOnce(VaultEntry entry, VaultPerson person);
    QCoro::Task<void> unshare(VaultEntry entry, VaultPerson person);
    // Shares in both directions. An incoming share whose signature does not check out under the
    // sender's signing key, or whose key or item does not open, is dropped without a word.
    QCoro::Task<Shares> shares();
    // The pure part of shares(), for an answer and this account's id and key-agreement key.
    static Shares readShares(const Json& answer, const QString& ownId, const VaultCrypto::SymmetricKey& agreeKey);
    // This account's own four safety words; the other person sees the same for this account.
    QStringList safetyWords() const;

    // --- Travel Mode ---
    // While it is on, the server lists only items marked safe for travel.
    QCoro::Task<bool> travelMode();
    QCoro::Task<void> startTravelling();
    // Turning it off takes the password and Secret Key again, proven as at sign-in. A wrong one
    // fails with the server's refusal (VaultError::server).
    QCoro::Task<void> stopTravelling(QString password, SecretKey secretKey);

    // The sealed space keys the account knows (for tests and the session's reports).
    QMap<QString, QString> spaceKeys() const { return m_spaceKeys; }

    // Opens the account object of a "verify" or "login" answer. Throws VaultError::damaged().
    VaultAccount(const Json& account, const VaultCrypto::SymmetricKey& unlock, std::shared_ptr<VaultAPI> api);

    // One item that everything() has opened, with the sealed texts it was opened from.
    struct Opened {
        QString space;
        // The sealed texts as the server sent them, kept in their JSON form so that checking an
        // unchanged item is a plain byte comparison with no conversion.
        std::string wrapped;
        std::string data;
        VaultRecord record;
        VaultCrypto::SymmetricKey key;
    };
    // Shared and never changed once made: an unchanged item passes from one listing's cache to the
    // next by reference, with nothing copied.
    using OpenedCache = QHash<QUuid, std::shared_ptr<const Opened>>;

    // The pure part of everything(): opens an "items" answer against the cache. Runs on the
    // thread pool. Public so benchmarks can time it without the network.
    struct Listing {
        QList<VaultEntry> entries;
        OpenedCache cache;
        int opened = 0; // how many items had to be decrypted
    };
    static Listing open(const Json& answer, const QMap<QString, QString>& spaceKeys,
        const VaultCrypto::SymmetricKey& accountKey, const OpenedCache& cache);

    int lastOpenedCount() const { return m_lastOpened; }

private:
    // Parses an "items" answer and opens it, on the thread pool; the answer's bytes move there.
    static QFuture<Listing> openOffThread(QByteArray answer, const QMap<QString, QString>& spaceKeys,
        const VaultCrypto::SymmetricKey& accountKey, const OpenedCache& cache);
    // The salt and rounds of a "salt" answer. Throws VaultError::damaged() for a malformed one and
    // VaultError::unsupported() for rounds out of range.
    static std::pair<QByteArray, qint64> readSalt(const Json& answer);
    static QCoro::Task<std::shared_ptr<VaultAccount>> openAnswer(
        Json answer, VaultCrypto::SymmetricKey unlock, std::shared_ptr<VaultAPI> api);
    QCoro::Task<void> sendShare(VaultEntry entry, VaultPerson person, bool once);

    QString m_id;
    QString m_email;
    std::shared_ptr<VaultAPI> m_api;
    VaultCrypto::SymmetricKey m_accountKey;
    VaultCrypto::SymmetricKey m_agreeKey;
    VaultCrypto::SymmetricKey m_signKey;
    QMap<QString, QString> m_spaceKeys;
    mutable std::mutex m_openedLock; // held only to copy or replace the cache
    OpenedCache m_opened;
    int m_lastOpened = 0;
};
