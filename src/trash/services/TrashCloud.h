#pragma once
// Where Trash backups are kept, and the room the account has for them. The live store is a vault
// space (VaultTrashCloud); tests hand in one that fails on cue around the real one.
#include "core/crypto/VaultCrypto.h"
#include "core/records/VaultEntry.h"
#include "trash/engine/TrashModel.h"

#include <QCoroTask>

using TrashRoom = TrashModel::Room;

class TrashCloud {
public:
    virtual ~TrashCloud() = default;

    virtual QCoro::Task<TrashRoom> room() = 0;
    // Stores an already locked file as a new file item; `lockedSHA256` is the locked file's digest
    // in hex, which the server checks against what arrived before it keeps the item.
    virtual QCoro::Task<void> send(QString lockedFile, QUuid id, VaultCrypto::SymmetricKey itemKey,
        VaultRecord record, QString lockedSHA256) = 0;
    // The stored backups (items with Trash details, not in the vault's trash), newest first.
    virtual QCoro::Task<QList<VaultEntry>> list() = 0;
    // A private temporary file holding the entry's still-locked bytes; the caller removes it.
    virtual QCoro::Task<QString> fetch(VaultEntry entry) = 0;
    // Deletes a backup for good, without the vault's trash in between.
    virtual QCoro::Task<void> deleteEntry(VaultEntry entry) = 0;
};

// Whether now is a bad time to back up: a reason to show, or none.
class TrashConditions {
public:
    virtual ~TrashConditions() = default;
    virtual std::optional<QString> pauseReason() const = 0;
};
