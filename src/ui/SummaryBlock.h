#pragma once

#include "ai/LocalAIReport.h"
#include "audit/AuditResult.h"
#include "audit/ExtendedChecks.h"
#include "schema/SchemaReview.h"
#include "ui/Layouts.h"

#include <optional>

class QVBoxLayout;

namespace larkspire {

struct PageRecord;

// The page's analysis summary in two columns: what works (passed findings, the content understanding,
// structured data) and what needs attention (issues, content gaps, schema findings, extended checks).
class SummaryBlock : public viewkit::TitledBlock
{
    Q_OBJECT
public:
    explicit SummaryBlock(QWidget* parent);

    // Rebuilds only when the records it shows differ.
    void showPage(const PageRecord& page);
    // Another page: built afresh.
    void resetShown() { m_shown.reset(); }

private:
    // Compared whole so that a new field is never forgotten.
    struct Source
    {
        std::optional<AuditResult> audit;
        std::optional<LocalAIReport> report;
        std::optional<SchemaReview> schema;
        std::optional<ExtendedChecks> extended;
        bool operator==(const Source& other) const;
    };

    // The left column: passed findings, the content understanding, structured data.
    void addWorking(const PageRecord& page);
    // The right column: issues, content gaps, schema findings, extended checks.
    void addNeedingAttention(const PageRecord& page);
    void addTitle(QVBoxLayout* side, const QString& text);
    void addQualification(QVBoxLayout* side, const Finding& finding, const PageRecord& page);

    QVBoxLayout* m_left = nullptr;
    QVBoxLayout* m_right = nullptr;
    std::optional<Source> m_shown;
};

} // namespace larkspire
