#pragma once

#include "audit/AuditResult.h"
#include "ai/LocalAIReport.h"
#include "core/Json.h"
#include "projects/PageRecord.h"
#include "schema/SchemaReview.h"
#include "ui/DetailView.h"

#include <QGroupBox>
#include <QStringList>
#include <QUuid>

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace larkspire {

class RunProgressRow;

struct PageRecord;

class ExtendedChecksSection;
namespace viewkit {
class Disclosure;
}

// The consultant's workbench for one page: exports, the full analysis with its model, the
// summary of what works and what needs attention, the saved results of the three checks and the
// recommendation tasks. It shows only what the store and the workspace hold, sends every change
// back through them, and updates its widgets in place; only another page rebuilds it.
class PageView : public DetailView
{
    Q_OBJECT
public:
    PageView(ProjectStore& store, WorkspaceModel& worker, WindowState& state, QWidget* parent = nullptr);

    // Called by the window when the selected project or page changes; redraws from the
    // store and the workspace on its own afterwards.
    void showPage(const QUuid& projectID, const QUuid& pageID);

    // The controls, for the window's tests (DetailView holds those every detail view has).
    QLabel* addressLabel() const { return address; }
    QPushButton* exportPdfButton() const { return exportPdf; }
    QPushButton* exportMarkdownButton() const { return exportMarkdown; }
    QLabel* checkStatusLabel() const { return checkStatus; }
    QLabel* exportErrorLabel() const { return exportError; }
    QLabel* modelErrorLabel() const { return modelError; }
    QPushButton* refreshModelsButton() const { return refreshModels; }
    QPushButton* runButton() const { return run; }
    QLabel* stageLabel() const { return stage; }
    RunProgressRow* analysisProgressRow() const { return analysisRow; }
    QLabel* otherRunLabel() const { return otherRun; }
    QGroupBox* summaryBox() const { return summary; }
    QGroupBox* schemaBox() const { return schema; }
    QGroupBox* reviewBox() const { return review; }
    QLabel* errorLabel() const { return error; }
    QLabel* taskCountLabel() const { return taskCount; }
    viewkit::Disclosure* findingsGroup() const { return findings; }
    viewkit::Disclosure* pageTextGroup() const { return pageText; }
    QComboBox* severityPicker() const { return severity; }

private:
    void build();
    void refresh();
    void refreshWorkspace();
    void refreshSummary(const PageRecord& page);
    void refreshSchema(const PageRecord& page);
    void refreshReview(const PageRecord& page);
    void refreshTasks(const PageRecord& page);
    void refreshFindings(const PageRecord& page);
    void resetShown();
    std::optional<PageRecord> currentPage() const;
    void exportReport(bool pdf);
    void runAnalysis();
    void setItemStatus(const QUuid& itemID, WorkItem::Status status) override;
    void setItemNotes(const QUuid& itemID, const QString& notes) override;

    QUuid pageID;

    QLabel* address = nullptr;
    QPushButton* exportPdf = nullptr;
    QPushButton* exportMarkdown = nullptr;
    QLabel* exportError = nullptr;
    QLabel* modelError = nullptr;
    // The workspace's error when an export of this page set it, shown under the export buttons.
    std::optional<QString> exportFailure;
    bool exporting = false;
    QLabel* checkStatus = nullptr;
    QPushButton* refreshModels = nullptr;
    QPushButton* run = nullptr;
    QLabel* stage = nullptr;
    QWidget* analysisErrorBox = nullptr;
    RunProgressRow* analysisRow = nullptr;
    QLabel* otherRun = nullptr; // the full analysis of another page, while it runs
    QVBoxLayout* analysisErrorLines = nullptr;
    ExtendedChecksSection* extendedChecks = nullptr;
    QGroupBox* summary = nullptr;
    QVBoxLayout* summaryLeft = nullptr;
    QVBoxLayout* summaryRight = nullptr;
    QGroupBox* schema = nullptr;
    QVBoxLayout* schemaResult = nullptr;
    QGroupBox* review = nullptr;
    QWidget* reviewProgress = nullptr;
    QLabel* reviewEmpty = nullptr;
    QWidget* reviewSaved = nullptr;
    QLabel* taskCount = nullptr;
    viewkit::Disclosure* pageText = nullptr;
    QLabel* pageTextLabel = nullptr;
    QLabel* error = nullptr;
    viewkit::Disclosure* findings = nullptr;
    QComboBox* severity = nullptr;
    QVBoxLayout* findingList = nullptr;

    // The records the rebuilt blocks show now, compared whole so that a new field is never
    // forgotten; the outer optional is empty until the block is first built for this page.
    struct SummarySource
    {
        std::optional<AuditResult> audit;
        std::optional<LocalAIReport> report;
        std::optional<SchemaReview> schema;
        bool operator==(const SummarySource& other) const;
    };
    struct FindingsSource
    {
        std::optional<AuditResult> audit;
        std::optional<Finding::Severity> filter;
        bool operator==(const FindingsSource&) const = default;
    };
    QStringList shownErrors;
    std::optional<PageRecord> shownRecord;
    static bool sameExceptTaskEdits(const PageRecord& shown, const PageRecord& now);
    std::optional<SummarySource> shownSummary;
    std::optional<std::optional<SchemaReview>> shownSchema;
    std::optional<FindingsSource> shownFindings;
};

} // namespace larkspire
