#pragma once
// The live Trash backup store: the account's "mac-trash" space. Errors of the space (locked
// vault, unreachable server, refusals) pass through unchanged.
#include "core/account/VaultSpace.h"
#include "trash/services/TrashCloud.h"

class VaultTrashCloud : public TrashCloud {
public:
    // The space's name; stored backups keep it.
    static inline const QString space = QStringLiteral("mac-trash");

    explicit VaultTrashCloud(VaultSpace opened)
        : m_space(std::move(opened))
    { }

    QCoro::Task<TrashRoom> room() override;
    QCoro::Task<void> send(QString lockedFile, QUuid id, VaultCrypto::SymmetricKey itemKey, VaultRecord record,
        QString lockedSHA256) override;
    QCoro::Task<QList<VaultEntry>> list() override;
    QCoro::Task<QString> fetch(VaultEntry entry) override;
    QCoro::Task<void> deleteEntry(VaultEntry entry) override;

private:
    VaultSpace m_space;
};
