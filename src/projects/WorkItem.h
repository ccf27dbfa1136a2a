#pragma once

#include "core/Json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace larkspire {

// One recommendation task, made from one recommendation text of an AI review.
struct WorkItem
{
    enum class Status { todo, progress, completed, dismissed };

    QUuid id = QUuid::createUuid();
    QString text; // the recommendation exactly as first returned; never rewritten
    Status status = Status::todo;
    QString notes;
    std::optional<Date> completedAt; // present only while status is completed
    Date lastSeen = Date::now(); // the latest review that returned this recommendation
    bool isCurrent = true; // whether the latest review returned it

    // The raw value is both the display text and the stored form.
    static QString rawValue(Status status);
    static std::optional<Status> statusFromRaw(QStringView raw); // exact, case-sensitive
    static const QList<Status>& allStatuses(); // todo, progress, completed, dismissed

    // The task key: lower-cased (full Unicode mapping, locale-independent), split at every
    // character that is neither a letter nor a number, words joined by one space. Tasks and
    // new recommendations are matched by it; it is never stored.
    static QString keyFor(const QString& text);
    QString key() const { return keyFor(text); }

    // The consultant's status edit: completing keeps an earlier completion time, any
    // other status drops it.
    void setStatus(Status newStatus, Date now = Date::now());

    Json toJson() const;
    static WorkItem fromJson(const Json& object); // strict: every non-optional key required

    bool operator==(const WorkItem&) const = default;
};

// The reconciliation after a new review: marks each task current or not, refreshes lastSeen of
// returned ones, appends a task for each new key; never removes, reorders or re-texts a task
// and never touches status, notes or completedAt.
void mergeRecommendations(QList<WorkItem>& items, const QStringList& recommendations, Date now);

} // namespace larkspire
