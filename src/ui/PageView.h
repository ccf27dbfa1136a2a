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

#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace larkspire {

class FileDialogReportSaveDialog;
class ReadinessPanel;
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
    QLabel* addressLabel() const { return m_addressLabel; }
    QPushButton* exportPdfButton() const { return m_exportPdfButton; }
    QPushButton* exportMarkdownButton() const { return m_exportMarkdownButton; }
    QLabel* checkStatusLabel() const { return m_checkStatusLabel; }
    QLabel* exportErrorLabel() const { return m_exportErrorLabel; }
    QLabel* modelErrorLabel() const { return m_modelErrorLabel; }
    QPushButton* refreshModelsButton() const { return m_refreshModelsButton; }
    QPushButton* runButton() const { return m_runButton; }
    ReadinessPanel* readinessPanel() const { return m_readinessPanel; }
    QLabel* stageLabel() const { return m_stageLabel; }
    RunProgressRow* analysisProgressRow() const { return m_analysisProgressRow; }
    QLabel* otherRunLabel() const { return m_otherRunLabel; }
    QLabel* analysisNoticeLabel() const { return m_analysisNoticeLabel; }
    QGroupBox* summaryBox() const { return m_summaryBox; }
    QGroupBox* schemaBox() const { return m_schemaBox; }
    QGroupBox* reviewBox() const { return m_reviewBox; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QLabel* taskCountLabel() const { return m_taskCountLabel; }
    viewkit::Disclosure* findingsGroup() const { return m_findingsGroup; }
    viewkit::Disclosure* pageTextGroup() const { return m_pageTextGroup; }
    QComboBox* severityPicker() const { return m_severityPicker; }
    FileDialogReportSaveDialog& saveDialog() const { return *m_saveDialog; }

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
    // A full analysis can start with the chosen model, or without one when none can be chosen.
    bool canRun() const;
    void runAnalysis();
    void setItemStatus(const QUuid& itemID, WorkItem::Status status) override;
    void setItemNotes(const QUuid& itemID, const QString& notes) override;

    QUuid m_pageID;

    QLabel* m_addressLabel = nullptr;
    QPushButton* m_exportPdfButton = nullptr;
    QPushButton* m_exportMarkdownButton = nullptr;
    QLabel* m_exportErrorLabel = nullptr;
    QLabel* m_modelErrorLabel = nullptr;
    // The workspace's error when an export of this page set it, shown under the export buttons.
    std::optional<QString> m_exportFailure;
    bool m_exporting = false;
    QLabel* m_checkStatusLabel = nullptr;
    QPushButton* m_refreshModelsButton = nullptr;
    QPushButton* m_runButton = nullptr;
    ReadinessPanel* m_readinessPanel = nullptr;
    QLabel* m_stageLabel = nullptr;
    QWidget* m_analysisErrorBox = nullptr;
    RunProgressRow* m_analysisProgressRow = nullptr;
    QLabel* m_otherRunLabel = nullptr; // the full analysis of another page, while it runs
    QLabel* m_analysisNoticeLabel = nullptr; // while a notice is shown
    std::optional<QString> m_shownNotice;
    QVBoxLayout* m_analysisErrorLines = nullptr;
    ExtendedChecksSection* m_extendedChecks = nullptr;
    QGroupBox* m_summaryBox = nullptr;
    QVBoxLayout* m_summaryLeft = nullptr;
    QVBoxLayout* m_summaryRight = nullptr;
    QGroupBox* m_schemaBox = nullptr;
    QVBoxLayout* m_schemaResult = nullptr;
    QGroupBox* m_reviewBox = nullptr;
    QWidget* m_reviewProgress = nullptr;
    QLabel* m_reviewEmpty = nullptr;
    QWidget* m_reviewSaved = nullptr;
    QLabel* m_taskCountLabel = nullptr;
    viewkit::Disclosure* m_pageTextGroup = nullptr;
    QLabel* m_pageTextLabel = nullptr;
    QLabel* m_errorLabel = nullptr;
    viewkit::Disclosure* m_findingsGroup = nullptr;
    QComboBox* m_severityPicker = nullptr;
    std::shared_ptr<FileDialogReportSaveDialog> m_saveDialog;
    QVBoxLayout* m_findingList = nullptr;

    // The records the rebuilt blocks show now, compared whole so that a new field is never
    // forgotten; the outer optional is empty until the block is first built for this page.
    struct SummarySource
    {
        std::optional<AuditResult> audit;
        std::optional<LocalAIReport> report;
        std::optional<SchemaReview> schema;
        std::optional<ExtendedChecks> extended;
        bool operator==(const SummarySource& other) const;
    };
    struct FindingsSource
    {
        std::optional<AuditResult> audit;
        std::optional<Finding::Severity> filter;
        bool operator==(const FindingsSource&) const = default;
    };
    QStringList m_shownErrors;
    std::optional<PageRecord> m_shownRecord;
    static bool sameExceptTaskEdits(const PageRecord& shown, const PageRecord& now);
    std::optional<SummarySource> m_shownSummary;
    std::optional<std::optional<SchemaReview>> m_shownSchema;
    std::optional<FindingsSource> m_shownFindings;
};

} // namespace larkspire
