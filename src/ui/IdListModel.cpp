/*
 * Keeps a list of ids in step with the store's list by emitting removals and insertions, then a
 * change over all rows. It resets only when kept ids change order. m_syncing marks the span in
 * which sync runs.
 */
#include "ui/IdListModel.h"

#include <QSet>

namespace larkspire {

int IdListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

std::optional<QUuid> IdListModel::idAt(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return std::nullopt;
    return m_rows.at(row);
}

int IdListModel::rowOf(const QUuid& id) const
{
    return int(m_rows.indexOf(id));
}

void IdListModel::sync(const QList<QUuid>& ids)
{
    // Restored rather than cleared, so a nested sync leaves the outer flag set.
    const bool wasSyncing = m_syncing;
    m_syncing = true;
    moveRowsTo(ids);
    m_syncing = wasSyncing;
}

void IdListModel::moveRowsTo(const QList<QUuid>& ids)
{
    const QSet<QUuid> wanted(ids.cbegin(), ids.cend());
    // Bottom-up, so each removal leaves the indexes still to visit unchanged.
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        if (!wanted.contains(m_rows.at(row))) {
            beginRemoveRows({}, row, row);
            m_rows.removeAt(row);
            endRemoveRows();
        }
    }

    const QSet<QUuid> kept(m_rows.cbegin(), m_rows.cend());
    QList<QUuid> keptInNewOrder;
    for (const QUuid& id : ids)
        if (kept.contains(id))
            keptInNewOrder.append(id);
    // Rows [a, b] against ids [b, a] keep both ids but in a new order, so the model resets.
    if (keptInNewOrder != m_rows || kept.size() != m_rows.size()) {
        // A reordered (or, against the store's promise, duplicated) list: start afresh.
        beginResetModel();
        m_rows = ids;
        endResetModel();
        return;
    }

    for (int row = 0; row < ids.size(); ++row) {
        // Kept ids already stand in order, so each mismatch is a new id. Rows [a, c] against ids
        // [a, b, c, d] insert b at 1 and d at 3.
        if (row >= m_rows.size() || m_rows.at(row) != ids.at(row)) {
            beginInsertRows({}, row, row);
            m_rows.insert(row, ids.at(row));
            endInsertRows();
        }
    }

    // Cells read their records afresh, so every row is announced as changed.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
}

} // namespace larkspire
