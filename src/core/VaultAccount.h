#pragma once
// The signed-in account: who it is, the keys that open everything it owns, and the client it talks
// through. It comes into being only by signing up (registerAccount, then Pending::finish with the
// e-mailed code) or by signing in; it lives while the vault is unlocked and its keys go with it.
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

    // The rounds a server may ask for at sign-in. Outside this range the sign-in fails before any
    // key is derived, so a server can neither weaken nor stall the key derivation.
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

    // Trims spaces and tabs (not line breaks) at both ends and lower-cases.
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
    using OpenedCache = QHash<QUuid, Opened>;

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
    static QFuture<Listing> openOffThread(const Json& answer, const QMap<QString, QString>& spaceKeys,
        const VaultCrypto::SymmetricKey& accountKey, const OpenedCache& cache);
    static QCoro::Task<std::shared_ptr<VaultAccount>> openAnswer(
        Json answer, VaultCrypto::SymmetricKey unlock, std::shared_ptr<VaultAPI> api);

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
