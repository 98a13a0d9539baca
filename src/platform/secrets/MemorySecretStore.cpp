#include "platform/secrets/SecretStore.h"

QCoro::Task<std::optional<QByteArray>> MemorySecretStore::find(QString service, QString account)
{
    const auto it = m_items.constFind(Key(service, account));
    if (it == m_items.cend())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> MemorySecretStore::store(QString service, QString account, QByteArray data, QString)
{
    if (m_failWrites)
        throw SecretStoreError("the secret store refused the write");
    m_items.insert(Key(service, account), data);
    co_return;
}

QCoro::Task<void> MemorySecretStore::remove(QString service, QString account)
{
    if (m_failWrites)
        throw SecretStoreError("the secret store refused the delete");
    m_items.remove(Key(service, account));
    co_return;
}
