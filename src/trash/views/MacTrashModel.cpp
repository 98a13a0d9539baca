/*
 * Feeds a list view with a capped copy of the kept backups and remembers the full count beside it,
 * so that one extra closing row can say how many there are.
 */
#include "trash/views/MacTrashModel.h"

#include "trash/views/MacTrashRows.h"

#include <QDir>

void MacTrashModel::setKept(const QList<VaultEntry>& kept)
{
    beginResetModel();
    m_rows = kept.mid(0, MacTrashRows::most);
    m_kept = int(kept.size());
    endResetModel();
}

const VaultEntry* MacTrashModel::entryAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? &m_rows[row] : nullptr;
}

int MacTrashModel::rowOf(const QUuid& id) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == id)
            return i;
    return -1;
}

int MacTrashModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return int(m_rows.size()) + (hasMore() ? 1 : 0);
}

QVariant MacTrashModel::data(const QModelIndex& index, int role) const
{
    // No entry stands for the closing row, which has no backup behind it; its text comes from the
    // full count, not from the shorter list.
    const VaultEntry* entry = entryAt(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        if (!entry)
            return MacTrashRows::moreLine(m_kept);
        if (role == Qt::DisplayRole)
            return entry->record.title;
        return entry->record.title + QStringLiteral(", ")
            + MacTrashRows::folderText(MacTrashRows::originalFolder(*entry), QDir::homePath());
    }
    return {};
}
