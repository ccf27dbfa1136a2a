#include "ui/IdListModel.h"

#include <QSet>

namespace larkspire {

int IdListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows.size());
}

std::optional<QUuid> IdListModel::idAt(int row) const
{
    if (row < 0 || row >= rows.size())
        return std::nullopt;
    return rows.at(row);
}

int IdListModel::rowOf(const QUuid& id) const
{
    return int(rows.indexOf(id));
}

void IdListModel::sync(const QList<QUuid>& ids)
{
    const bool wasSyncing = syncing;
    syncing = true;
    moveRowsTo(ids);
    syncing = wasSyncing;
}

void IdListModel::moveRowsTo(const QList<QUuid>& ids)
{
    const QSet<QUuid> wanted(ids.cbegin(), ids.cend());
    for (int row = int(rows.size()) - 1; row >= 0; --row) {
        if (!wanted.contains(rows.at(row))) {
            beginRemoveRows({}, row, row);
            rows.removeAt(row);
            endRemoveRows();
        }
    }

    const QSet<QUuid> kept(rows.cbegin(), rows.cend());
    QList<QUuid> keptInNewOrder;
    for (const QUuid& id : ids)
        if (kept.contains(id))
            keptInNewOrder.append(id);
    if (keptInNewOrder != rows || kept.size() != rows.size()) {
        // A reordered (or, against the store's promise, duplicated) list: start afresh.
        beginResetModel();
        rows = ids;
        endResetModel();
        return;
    }

    for (int row = 0; row < ids.size(); ++row) {
        if (row >= rows.size() || rows.at(row) != ids.at(row)) {
            beginInsertRows({}, row, row);
            rows.insert(row, ids.at(row));
            endInsertRows();
        }
    }

    if (!rows.isEmpty())
        emit dataChanged(index(0), index(int(rows.size()) - 1));
}

} // namespace larkspire
