#pragma once

#include <QList>
#include <QUuid>

#include <optional>

namespace larkspire {

// The record of `records` with the id `id`, or null when there is none (or no id).
template <class Record>
const Record* findByID(const QList<Record>& records, const std::optional<QUuid>& id)
{
    if (!id)
        return nullptr;
    for (const Record& record : records)
        if (record.id == *id)
            return &record;
    return nullptr;
}

// The same for a list about to be changed: the list is detached from its implicitly shared
// copies first, so a change through the pointer reaches this list only.
template <class Record>
Record* findByID(QList<Record>& records, const std::optional<QUuid>& id)
{
    if (!id)
        return nullptr;
    for (Record& record : records)
        if (record.id == *id)
            return &record;
    return nullptr;
}

} // namespace larkspire
