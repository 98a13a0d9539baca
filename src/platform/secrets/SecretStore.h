#pragma once
// Named secrets kept by the desktop's secret store, one item per (service, account) pair, such as
// the Secret Key of an account under "com.quenor.vault.secret-key". The desktop implementation
// talks to the Secret Service (libsecret); the in-memory one serves the demo run and tests. There
// is deliberately no file-based fallback: a machine without a secret store keeps nothing.
#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>
#include <utility>

// A secret store that could not be reached or refused an operation. Its text is for a log line or
// a developer, not for the person.
class SecretStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The item's bytes, or nullopt when no such item exists. Throws SecretStoreError when the store
    // cannot be asked (no Secret Service, a locked collection the person refused to unlock).
    virtual QCoro::Task<std::optional<QByteArray>> find(QString service, QString account) = 0;

    // Writes the item, replacing an existing one with the same service and account in place: the
    // old item stays until the new one is written, so a failed write never loses it. `label` is
    // what keyring browsers show. Throws SecretStoreError when the write fails.
    virtual QCoro::Task<void> store(QString service, QString account, QByteArray data, QString label) = 0;

    // Deletes the item; nothing happens when there is none. Throws SecretStoreError on failure.
    virtual QCoro::Task<void> remove(QString service, QString account) = 0;

    // Every item of the service as (account, bytes). Throws SecretStoreError when the store cannot
    // be asked; a store that cannot list says so the same way.
    using Items = QList<std::pair<QString, QByteArray>>;
    virtual QCoro::Task<Items> findAll(QString service);
};

// Items in this process's memory only; they disappear with it.
class MemorySecretStore : public SecretStore {
public:
    QCoro::Task<std::optional<QByteArray>> find(QString service, QString account) override;
    QCoro::Task<void> store(QString service, QString account, QByteArray data, QString label) override;
    QCoro::Task<void> remove(QString service, QString account) override;
    QCoro::Task<Items> findAll(QString service) override;

    // How many items are held, for tests that check nothing is duplicated.
    qsizetype count() const { return m_items.size(); }

    // Tests make the next writes fail, as a refusing secret store would.
    void setFailWrites(bool fail) { m_failWrites = fail; }

private:
    using Key = std::pair<QString, QString>;
    QHash<Key, QByteArray> m_items;
    bool m_failWrites = false;
};

// The desktop's Secret Service through libsecret, in its default collection. libsecret's calls
// block while they talk to the service (and while it asks the person to unlock a collection), so
// each one runs on Qt's thread pool and the main thread only awaits it.
class LibsecretStore : public SecretStore {
public:
    QCoro::Task<std::optional<QByteArray>> find(QString service, QString account) override;
    QCoro::Task<void> store(QString service, QString account, QByteArray data, QString label) override;
    QCoro::Task<void> remove(QString service, QString account) override;
    QCoro::Task<Items> findAll(QString service) override;

    // Whether a Secret Service answers on the session bus right now. Blocks briefly: for start-up
    // checks and tests, not for the main thread of a running application.
    static bool isAvailable();
};
