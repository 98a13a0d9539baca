/*
 * Serves the listed backups to a view: setKept stores the first part of the kept list and the full
 * count, and the rows, their titles and the spoken text are worked out from those two.
 */
#include "trash/views/TrashListModel.h"

#include "text/VaultL.h"
#include "trash/views/TrashRows.h"

#include <QDir>

void TrashListModel::setKept(const QList<VaultEntry>& kept)
{
    beginResetModel();
    m_rows = kept.mid(0, TrashRows::most);
    m_kept = int(kept.size());
    endResetModel();
}

const VaultEntry* TrashListModel::entryAt(int row) const
{
    // The pointer leads into m_rows, so use it before the next setKept replaces the list.
    return row >= 0 && row < m_rows.size() ? &m_rows[row] : nullptr;
}

int TrashListModel::rowOf(const QUuid& id) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == id)
            return i;
    return -1;
}

int TrashListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // If 5 are kept and the list is cut to 3, this gives 4, and row 3 is the closing line with no
    // entry behind it.
    return int(m_rows.size()) + (hasMore() ? 1 : 0);
}

QVariant TrashListModel::data(const QModelIndex& index, int role) const
{
    const VaultEntry* entry = entryAt(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        if (!entry)
            return TrashRows::moreLine(m_kept);
        if (role == Qt::DisplayRole)
            return entry->record.title;
        // What the row's icon shows is said too: a reader hears a folder from a file.
        const QString kind = TrashRows::isFolder(*entry) ? VaultL::t(QStringLiteral("folder"), QStringLiteral("مجلد"))
                                                         : VaultL::t(QStringLiteral("file"), QStringLiteral("ملف"));
        return entry->record.title + QStringLiteral(", ") + kind + QStringLiteral(", ")
            + TrashRows::folderText(TrashRows::originalFolder(*entry), QDir::homePath());
    }
    return {};
}
