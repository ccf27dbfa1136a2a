#pragma once

#include "audit/AuditResult.h"
#include "ai/LocalAIReport.h"
#include "core/Json.h"
#include "schema/SchemaReview.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <optional>

class QComboBox;
#include <QGroupBox>
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace larkspire {

class ProjectStore;
class TaskCard;
class WindowState;
class WorkspaceModel;
struct PageRecord;

namespace viewkit {
class Disclosure;
}

// The consultant's workbench for one page: exports, the full analysis with its model, the
// summary of what works and what needs attention, the saved results of the three checks and the
// recommendation tasks. It shows only what the store and the workspace hold, sends every change
// back through them, and updates its widgets in place; only another page rebuilds it.
class PageView : public QWidget {
    Q_OBJECT
public:
    PageView(ProjectStore& store, WorkspaceModel& worker, WindowState& state, QWidget* parent = nullptr);

    // Called by the window when the selected project or page changes; redraws from the
    // store and the workspace on its own afterwards.
    void showPage(const QUuid& projectID, const QUuid& pageID);

    // The controls, for the window's tests.
    QScrollArea* scrollArea() const { return scroll; }
    QLabel* addressLabel() const { return address; }
    QPushButton* exportPdfButton() const { return exportPdf; }
    QPushButton* exportMarkdownButton() const { return exportMarkdown; }
    QLabel* checkStatusLabel() const { return checkStatus; }
    QComboBox* modelPicker() const { return models; }
    QPushButton* refreshModelsButton() const { return refreshModels; }
    QPushButton* runButton() const { return run; }
    QWidget* progressIndicator() const { return progress; }
    QLabel* stageLabel() const { return stage; }
    QGroupBox* summaryBox() const { return summary; }
    QGroupBox* schemaBox() const { return schema; }
    QGroupBox* reviewBox() const { return review; }
    QLabel* errorLabel() const { return error; }
    QLabel* aiErrorLabel() const { return aiError; }
    QLabel* taskCountLabel() const { return taskCount; }
    QList<TaskCard*> taskCards() const { return cards; }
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

    ProjectStore& store;
    WorkspaceModel& worker;
    WindowState& state;
    QUuid projectID;
    QUuid pageID;

    QScrollArea* scroll = nullptr;
    QWidget* column = nullptr;
    QLabel* address = nullptr;
    QPushButton* exportPdf = nullptr;
    QPushButton* exportMarkdown = nullptr;
    QLabel* checkStatus = nullptr;
    QComboBox* models = nullptr;
    QPushButton* refreshModels = nullptr;
    QPushButton* run = nullptr;
    QWidget* progress = nullptr;
    QLabel* stage = nullptr;
    QVBoxLayout* analysisErrorLines = nullptr;
    QGroupBox* summary = nullptr;
    QVBoxLayout* summaryLeft = nullptr;
    QVBoxLayout* summaryRight = nullptr;
    QGroupBox* schema = nullptr;
    QVBoxLayout* schemaResult = nullptr;
    QGroupBox* review = nullptr;
    QWidget* reviewProgress = nullptr;
    QLabel* aiError = nullptr;
    QLabel* reviewEmpty = nullptr;
    QWidget* reviewSaved = nullptr;
    QVBoxLayout* reviewContent = nullptr;
    QLabel* taskCount = nullptr;
    QVBoxLayout* taskList = nullptr;
    QList<TaskCard*> cards;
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
    std::optional<QStringList> shownReview;
    std::optional<QStringList> shownFindings;
};

} // namespace larkspire
