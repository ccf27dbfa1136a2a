#pragma once

#include "audit/AuditResult.h"
#include "ai/LocalAIReport.h"
#include "core/Json.h"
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

struct PageRecord;

class ExtendedChecksSection;
namespace viewkit {
class Disclosure;
}

// The consultant's workbench for one page: exports, the full analysis with its model, the
// summary of what works and what needs attention, the saved results of the three checks and the
// recommendation tasks. It shows only what the store and the workspace hold, sends every change
// back through them, and updates its widgets in place; only another page rebuilds it.
class PageView : public DetailView {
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
    QPushButton* refreshModelsButton() const { return refreshModels; }
    QPushButton* runButton() const { return run; }
    QLabel* stageLabel() const { return stage; }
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
    QLabel* checkStatus = nullptr;
    QPushButton* refreshModels = nullptr;
    QPushButton* run = nullptr;
    QLabel* stage = nullptr;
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

    // What the rebuilt blocks show now, so that they are rebuilt only when it changes.
    QStringList shownErrors;
    std::optional<QStringList> shownSummary;
    std::optional<QStringList> shownSchema;
    std::optional<QStringList> shownFindings;
};

} // namespace larkspire
