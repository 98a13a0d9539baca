#pragma once
// The backups the Computer Trash place lists, as a list model: one row per backup and, when more
// are kept than listed, one last row that says so.
#include "core/records/VaultEntry.h"

#include <QAbstractListModel>

class TrashListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Lists the first TrashRows::most of `kept`.
    void setKept(const QList<VaultEntry>& kept);
    const QList<VaultEntry>& rows() const { return m_rows; }
    int kept() const { return m_kept; }
    bool hasMore() const { return m_kept > m_rows.size(); }
    // None for the last row that says more are kept.
    const VaultEntry* entryAt(int row) const;
    int rowOf(const QUuid& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<VaultEntry> m_rows;
    int m_kept = 0;
};
