#pragma once
// Where one of the maker's apps keeps the grant payload of its space, by app id. The secret-store
// side keeps one item per app (service "com.quenor.vault.connection", account = app id) in the
// desktop's Secret Service, or in memory under --demo; the memory side lives only as long as it.
// The secret store answers asynchronously, so every operation is awaited. Main thread only.
#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>

class SecretStore;

class GrantStore {
public:
    virtual ~GrantStore() = default;
    // The stored payload; none when nothing is stored or the store cannot be read.
    virtual QCoro::Task<std::optional<QByteArray>> load(QString app) = 0;
    // Keeps the payload in place of what was stored for the app. False when the store refused:
    // whatever was stored before is still there, and the caller still holds the only new copy.
    virtual QCoro::Task<bool> save(QByteArray payload, QString app) = 0;
    // Forgets the app's payload; a failure is not reported.
    virtual QCoro::Task<void> remove(QString app) = 0;
};

class MemoryGrantStore : public GrantStore {
public:
    QCoro::Task<std::optional<QByteArray>> load(QString app) override;
    QCoro::Task<bool> save(QByteArray payload, QString app) override;
    QCoro::Task<void> remove(QString app) override;

private:
    QHash<QString, QByteArray> m_grants;
};

class SecretGrantStore : public GrantStore {
public:
    static inline const QString defaultService = QStringLiteral("com.quenor.vault.connection");

    // Without a secret store: the desktop's, or one in memory under --demo.
    explicit SecretGrantStore(std::shared_ptr<SecretStore> secrets = nullptr, QString service = defaultService);

    const QString& service() const { return m_service; }

    QCoro::Task<std::optional<QByteArray>> load(QString app) override;
    QCoro::Task<bool> save(QByteArray payload, QString app) override;
    QCoro::Task<void> remove(QString app) override;

private:
    std::shared_ptr<SecretStore> m_secrets;
    QString m_service;
};
