#pragma once

#include "projects/FindByID.h"

#include <QAbstractListModel>
#include <QList>
#include <QUuid>

#include <optional>

namespace larkspire {

// A list model whose rows are records of the store, known only by id: the records stay in
// the store and are read afresh for every cell. sync() moves the rows to the store's new
// list with precise insert, remove and change notifications, so the view keeps its
// selection, scroll position and focus across the store's saves; only a reordering falls
// back to a reset.
class IdListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    std::optional<QUuid> idAt(int row) const;
    int rowOf(const QUuid& id) const; // -1 when absent
    // True while sync() moves rows: selection changes seen then are echoes, not the user's.
    bool isSyncing() const { return m_syncing; }

protected:
    // Replaces the rows by `ids` (the store's current order).
    void sync(const QList<QUuid>& ids);
    // Replaces the rows by the ids of `records`, in their order.
    template <class Record>
    void syncRecords(const QList<Record>& records)
    {
        QList<QUuid> ids;
        ids.reserve(records.size());
        for (const Record& record : records)
            ids.append(record.id);
        sync(ids);
    }
    // The record of `records` shown at `row`, or null.
    template <class Record>
    const Record* recordAt(const QList<Record>& records, int row) const
    {
        return findByID(records, idAt(row));
    }

private:
    void moveRowsTo(const QList<QUuid>& ids);

    QList<QUuid> m_rows;
    bool m_syncing = false;
};

} // namespace larkspire
