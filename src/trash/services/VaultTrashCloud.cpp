/*
 * Passes each call on to the vault space and trims the answers to what the Trash backup needs.
 * Each method first copies m_space into its coroutine, so the work after a wait does not depend on
 * this object still being there.
 */
#include "trash/services/VaultTrashCloud.h"

QCoro::Task<TrashRoom> VaultTrashCloud::room()
{
    const VaultSpace space = m_space;
    const VaultUsage usage = co_await space.usage();
    co_return TrashRoom {usage.macTrashUnlimited, usage.free()};
}

QCoro::Task<void> VaultTrashCloud::send(
    QString lockedFile, QUuid id, VaultCrypto::SymmetricKey itemKey, VaultRecord record, QString lockedSHA256)
{
    const VaultSpace space = m_space;
    co_await space.sendLocked(std::move(lockedFile), id, std::move(itemKey), std::move(record), std::move(lockedSHA256));
}

QCoro::Task<QList<VaultEntry>> VaultTrashCloud::list()
{
    const VaultSpace space = m_space;
    QList<VaultEntry> entries = co_await space.list(false);
    // Entries without Trash details and those in the vault's own trash are dropped; the rest keep
    // the order the space gave them.
    entries.removeIf([](const VaultEntry& e) { return !e.record.trash || e.trashed; });
    co_return entries;
}

QCoro::Task<QString> VaultTrashCloud::fetch(VaultEntry entry)
{
    const VaultSpace space = m_space;
    co_return co_await space.fetchLocked(std::move(entry));
}

QCoro::Task<void> VaultTrashCloud::deleteEntry(VaultEntry entry)
{
    const VaultSpace space = m_space;
    co_await space.purge(entry);
}
