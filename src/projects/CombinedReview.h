#pragma once

#include "ai/LocalAIReport.h"
#include "core/Json.h"
#include "projects/WorkItem.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace larkspire {

// The saved result of one project-wide AI review and its tasks.
struct CombinedReview
{
    LocalAIReport report;
    QList<QUuid> pageIDs; // the submitted pages, in the caller's order
    QStringList pageURLs; // addresses of the submitted pages that exist, in the project's page order
    Date analysedAt;
    QString model;
    // How much of each page's text a model too small for them all read; absent when nothing was cut,
    // and in older files.
    std::optional<QString> modelRead;
    QList<WorkItem> items; // carried over from one project-wide review to the next

    Json toJson() const;
    static CombinedReview fromJson(const Json& object);

    bool operator==(const CombinedReview&) const = default;
};

} // namespace larkspire
