#pragma once

#include "projects/PageRecord.h"
#include "ui/ClientReportBlock.h"
#include "ui/DetailView.h"
#include "ui/FindingsSection.h"
#include "ui/FullAnalysisBlock.h"
#include "ui/PageReviewBlock.h"
#include "ui/RunProgressRow.h"
#include "ui/SchemaBlock.h"
#include "ui/SummaryBlock.h"

#include <QGroupBox>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace larkspire {

class FileDialogReportSaveDialog;
class ExtendedChecksSection;
class ReadinessPanel;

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
    QPushButton* exportPdfButton() const { return m_clientReport->pdfButton(); }
    QPushButton* exportMarkdownButton() const { return m_clientReport->markdownButton(); }
    QLabel* checkStatusLabel() const { return m_clientReport->checkStatusLabel(); }
    QLabel* exportErrorLabel() const { return m_clientReport->errorLabel(); }
    QLabel* modelErrorLabel() const { return m_analysis->modelErrorLabel(); }
    QPushButton* refreshModelsButton() const { return m_refreshModelsButton; }
    QPushButton* runButton() const { return m_analysis->runButton(); }
    ReadinessPanel* readinessPanel() const { return m_analysis->readinessPanel(); }
    QLabel* stageLabel() const { return m_analysis->progressRow()->textLabel(); }
    RunProgressRow* analysisProgressRow() const { return m_analysis->progressRow(); }
    QLabel* otherRunLabel() const { return m_analysis->otherRunLabel(); }
    QLabel* analysisNoticeLabel() const { return m_analysis->noticeLabel(); }
    QGroupBox* summaryBox() const { return m_summary; }
    QGroupBox* schemaBox() const { return m_schema; }
    QGroupBox* reviewBox() const { return m_review; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QLabel* taskCountLabel() const { return m_review->taskCountLabel(); }
    viewkit::Disclosure* findingsGroup() const { return m_findings; }
    viewkit::Disclosure* pageTextGroup() const { return m_review->pageTextGroup(); }
    QComboBox* severityPicker() const { return m_findings->severityPicker(); }
    FileDialogReportSaveDialog& saveDialog() const { return *m_saveDialog; }

private:
    void build();
    void refresh();
    void refreshWorkspace();
    void refreshReview(const PageRecord& page);
    void resetShown();
    std::optional<PageRecord> currentPage() const;
    void exportReport(bool pdf);
    void runAnalysis();
    void setItemStatus(const QUuid& itemID, WorkItem::Status status) override;
    void setItemNotes(const QUuid& itemID, const QString& notes) override;

    QUuid m_pageID;

    // The blocks, top to bottom.
    QLabel* m_addressLabel = nullptr;
    ClientReportBlock* m_clientReport = nullptr;
    QPushButton* m_refreshModelsButton = nullptr;
    FullAnalysisBlock* m_analysis = nullptr;
    SummaryBlock* m_summary = nullptr;
    SchemaBlock* m_schema = nullptr;
    PageReviewBlock* m_review = nullptr;
    QLabel* m_errorLabel = nullptr;
    FindingsSection* m_findings = nullptr;
    ExtendedChecksSection* m_extendedChecks = nullptr;
    std::shared_ptr<FileDialogReportSaveDialog> m_saveDialog;

    // The workspace's error when an export of this page set it, shown under the export buttons.
    std::optional<QString> m_exportFailure;
    bool m_exporting = false;
    std::optional<PageRecord> m_shownRecord;
    static bool sameExceptTaskEdits(const PageRecord& shown, const PageRecord& now);
};

} // namespace larkspire
