/*
 * Keeps secrets in a hash keyed by the (service, account) pair; its methods finish without
 * suspending, and the failure switch is tested before a write or delete touches the hash, so a
 * refused call changes nothing.
 */
#include "platform/secrets/SecretStore.h"

#include <algorithm>

QCoro::Task<SecretStore::Items> SecretStore::findAll(QString)
{
    throw SecretStoreError("this secret store cannot list its items");
    // Never reached, but a co_return makes this function a coroutine: the error is then held in
    // the task and thrown where it is awaited, not at the call.
    co_return Items {};
}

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
    // Inserting under a key already present replaces its value, so count() stays the same.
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

QCoro::Task<SecretStore::Items> MemorySecretStore::findAll(QString service)
{
    Items found;
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        if (it.key().first == service)
            found.append({it.key().second, it.value()});
    }
    // A hash has no order of its own; by account, so tests see the same list every time.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    co_return found;
}
