#pragma once

#include "ai/LocalAIReport.h"
#include "audit/AuditResult.h"
#include "audit/ExtendedChecks.h"
#include "core/Json.h"
#include "projects/WorkItem.h"
#include "schema/SchemaReview.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace larkspire {

// One page of a project and everything saved for it.
struct PageRecord
{
    QUuid id = QUuid::createUuid();
    QString url; // the normalised form of validURL; unique within the project
    std::optional<AuditResult> audit;
    std::optional<ExtendedChecks> extendedChecks; // saved with the audit of a full analysis; older files lack it
    std::optional<LocalAIReport> aiReport;
    std::optional<Date> analysedAt; // when aiReport was saved
    std::optional<QString> analysedWith; // the model that made aiReport
    std::optional<QString> sourceText; // the page text aiReport was made from
    // How much of a page too long for the model it read ("The model read the first 15,200 of 22,000
    // characters of this page."); absent when it read the whole text, and in older files.
    std::optional<QString> modelRead;
    std::optional<SchemaReview> schemaReview;
    QList<WorkItem> items; // in the order in which they first appeared

    Json toJson() const;
    static PageRecord fromJson(const Json& object);

    // Equal field by field; structured-data findings compare by content (their ids are not stored).
    bool operator==(const PageRecord& other) const;
};

} // namespace larkspire
