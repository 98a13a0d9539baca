/*
 * Implements the two grant stores, one over a hash and one over a SecretStore. Both answer through
 * coroutines, so callers await them alike, although the hash side finishes without waiting.
 * SecretGrantStore turns a SecretStoreError into a plain result, while other exceptions reach the
 * caller.
 */
#include "siblings/connect/GrantStore.h"

#include "app/launch/AppConfig.h"
#include "platform/secrets/SecretStore.h"

namespace {

std::shared_ptr<SecretStore> processSecrets()
{
    // Chosen and built once, at the first use. Every SecretGrantStore made without a store of its
    // own shares it, so under demo they see the same items in memory.
    static const std::shared_ptr<SecretStore> secrets = AppConfig::isDemo()
        ? std::shared_ptr<SecretStore>(std::make_shared<MemorySecretStore>())
        : std::shared_ptr<SecretStore>(std::make_shared<LibsecretStore>());
    return secrets;
}

} // namespace

QCoro::Task<std::optional<QByteArray>> MemoryGrantStore::load(QString app)
{
    // Looking up the entry rather than its value keeps a stored empty payload apart from no
    // payload at all.
    const auto found = m_grants.constFind(app);
    if (found == m_grants.cend())
        co_return std::nullopt;
    co_return *found;
}

QCoro::Task<bool> MemoryGrantStore::save(QByteArray payload, QString app)
{
    m_grants.insert(app, payload);
    co_return true;
}

QCoro::Task<void> MemoryGrantStore::remove(QString app)
{
    m_grants.remove(app);
    co_return;
}

SecretGrantStore::SecretGrantStore(std::shared_ptr<SecretStore> secrets, QString service)
    : m_secrets(secrets ? std::move(secrets) : processSecrets())
    , m_service(std::move(service))
{ }

QCoro::Task<std::optional<QByteArray>> SecretGrantStore::load(QString app)
{
    const std::shared_ptr<SecretStore> secrets = m_secrets; // the store may go while we wait
    try {
        std::optional<QByteArray> found = co_await secrets->find(m_service, app);
        co_return found;
    } catch (const SecretStoreError&) {
        co_return std::nullopt;
    }
}

QCoro::Task<bool> SecretGrantStore::save(QByteArray payload, QString app)
{
    const std::shared_ptr<SecretStore> secrets = m_secrets;
    // The secret store replaces an item in place, so a refused write leaves the old grant whole.
    const QString label = QStringLiteral("Quenor Rariv connection (") + app + QLatin1Char(')');
    try {
        co_await secrets->store(m_service, app, payload, label);
        co_return true;
    } catch (const SecretStoreError&) {
        co_return false;
    }
}

QCoro::Task<void> SecretGrantStore::remove(QString app)
{
    // Held for the same reason as in load(): the call below may still be running when this object
    // is gone.
    const std::shared_ptr<SecretStore> secrets = m_secrets;
    try {
        co_await secrets->remove(m_service, app);
    } catch (const SecretStoreError&) {
    }
}
