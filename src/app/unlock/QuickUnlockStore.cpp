/*
 * Reads, writes and deletes sealed records in the secret store under the service and the
 * lower-cased e-mail, which the three calls must build alike to reach the same item. A failing
 * store is logged in each, but only a failed write reaches the caller.
 */
#include "app/unlock/QuickUnlockStore.h"

#include <cstdio>

QuickUnlockStore::QuickUnlockStore(
    QString service, QString label, std::shared_ptr<SecretStore> store, bool demo, std::function<QString()> notSaved)
    : m_service(std::move(service))
    , m_label(std::move(label))
    , m_store(std::move(store))
    , m_demo(demo)
    , m_notSaved(std::move(notSaved))
{ }

QCoro::Task<std::optional<QByteArray>> QuickUnlockStore::find(QString email)
{
    if (m_demo)
        co_return std::nullopt;
    try {
        co_return co_await m_store->find(m_service, email.toLower());
    } catch (const SecretStoreError& error) {
        std::fprintf(stderr, "quenor-rariv: %s\n", error.what());
        co_return std::nullopt;
    }
}

QCoro::Task<void> QuickUnlockStore::writeJson(QString email, QByteArray json)
{
    if (m_demo)
        co_return;
    try {
        co_await m_store->store(m_service, email.toLower(), std::move(json), m_label);
    } catch (const SecretStoreError& error) {
        std::fprintf(stderr, "quenor-rariv: %s\n", error.what());
        // The store's own message went to the log; the person gets the text from m_notSaved, which
        // is called only on this failure.
        throw VaultError::server(0, m_notSaved());
    }
}

QCoro::Task<void> QuickUnlockStore::remove(QString email)
{
    try {
        co_await m_store->remove(m_service, email.toLower());
    } catch (const SecretStoreError& error) {
        std::fprintf(stderr, "quenor-rariv: %s\n", error.what());
    }
}
