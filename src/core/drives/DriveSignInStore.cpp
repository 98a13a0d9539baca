/*
 * Filters and sorts sign-ins for any store on top of its loadAll, and holds the store that keeps
 * them in a plain list.
 */
#include "core/drives/DriveSignInStore.h"

#include "platform/secrets/SecretStore.h"

#include <algorithm>

QList<DriveSignIn> DriveSignInStore::load(DriveProvider provider) const
{
    QList<DriveSignIn> found;
    for (const DriveSignIn& signIn : loadAll()) {
        if (signIn.provider == provider)
            found.append(signIn);
    }
    std::stable_sort(
        found.begin(), found.end(), [](const DriveSignIn& a, const DriveSignIn& b) { return a.since < b.since; });
    return found;
}

std::optional<DriveSignIn> DriveSignInStore::first(DriveProvider provider) const
{
    const QList<DriveSignIn> all = load(provider);
    if (all.isEmpty())
        return std::nullopt;
    return all.first();
}

QList<DriveSignIn> MemoryDriveStore::loadAll() const
{
    return m_kept;
}

QCoro::Task<void> MemoryDriveStore::save(DriveSignIn signIn)
{
    // Thrown before m_kept is touched, so a refused save leaves the list as it was.
    if (m_failWrites)
        throw SecretStoreError("the secret store refused the write");
    const QString key = signIn.key();
    // A key already held is overwritten at its place in the list, so the order that breaks ties in
    // load does not change.
    for (DriveSignIn& kept : m_kept) {
        if (kept.key() == key) {
            kept = std::move(signIn);
            co_return;
        }
    }
    m_kept.append(std::move(signIn));
}

void MemoryDriveStore::remove(const QString& key)
{
    m_kept.removeIf([&](const DriveSignIn& signIn) { return signIn.key() == key; });
}
