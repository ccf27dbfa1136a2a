#pragma once

#include "workflow/ModelReadiness.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <type_traits>

namespace larkspire {

struct ModelInfo;
class ProjectStore;
class ReportSaveDialog;
struct PageRecord;
struct ProjectReviewPage;
struct WebsiteProject;

// The one object through which the window starts work: the model list, the three-stage full
// analysis of a page, the project-wide review and the client-report export. It holds the
// workflow state the window shows and hands every result to the ProjectStore by id; it keeps
// no reference to the store, a project or a page between calls.
//
// Every field has its own change signal, emitted after the value changed and only when it really
// changed. Everything runs on the thread of the event loop; there are no threads of our own.
//
// The jobs (`models`, `runFullAnalysis`, `analyseCombined`) start at once and run on the event
// loop. Each returns the job's task: the window ignores it, the command line and tests may await
// it to wait for the job's end. The task never throws: every failure becomes text in `error`,
// `aiError` or `analysisErrors`. The workspace must outlive its running jobs.
class WorkspaceModel : public QObject
{
    Q_OBJECT

public:
    static QUrl defaultOllamaAddress(); // LocalAIEngine::defaultOllamaURL()

    // The page and project a full analysis runs for, and its address.
    struct PageTarget
    {
        QUuid projectID;
        QUuid pageID;
        QString url;
        bool operator==(const PageTarget&) const = default;
    };

    // `ollama` is the base address handed to every engine that talks to Ollama; tests and the
    // command line point it at another loopback server. Empty: OLLAMA_HOST when it names an address
    // on this computer, else the default; an OLLAMA_HOST elsewhere is refused, and every AI
    // operation then fails with the reason.
    explicit WorkspaceModel(QUrl ollama = QUrl(), QObject* parent = nullptr);
    ~WorkspaceModel() override;

    const QUrl& ollamaAddress() const { return m_ollama; }

    // The observable fields.
    bool aiRunning() const { return m_aiRunning; } // a project-wide review runs
    const QStringList& aiModels() const { return m_aiModels; } // server order
    const QString& selectedModel() const { return m_selectedModel; } // empty: no model selected
    const std::optional<QString>& error() const { return m_error; } // exports, failed project removal
    const std::optional<QString>& aiError() const { return m_aiError; } // model list, project review
    bool fullAnalysisRunning() const { return m_fullAnalysisRunning; }
    // The analysis queue runs the project's pages one after another.
    bool queueRunning() const { return m_queueRunning; }
    // Any run: the window disables its run controls meanwhile.
    bool busy() const { return m_aiRunning || m_fullAnalysisRunning || m_queueRunning; }
    const QString& analysisStage() const { return m_analysisStage; } // empty outside a full analysis
    const QStringList& analysisErrors() const { return m_analysisErrors; } // lines of the current or last run
    // After a cancelled full analysis, one sentence: what was saved and what was not run; empty otherwise.
    const std::optional<QString>& analysisNotice() const { return m_analysisNotice; }
    // The stage (0 technical audit, 1 AI review, 2 schema check) a cancelled full analysis was in: it and the
    // stages after it were not run; nothing when the last run was not cancelled.
    std::optional<qsizetype> cancelledAtStage() const { return m_cancelledAtStage; }

    // Whom the runs and their messages belong to, so that each view shows only its own.
    const std::optional<PageTarget>& fullAnalysisTarget() const { return m_fullAnalysisTarget; } // set while running
    // The page of the last run.
    const std::optional<PageTarget>& analysisErrorsTarget() const { return m_analysisErrorsTarget; }
    const std::optional<QUuid>& projectReviewTarget() const { return m_projectReviewTarget; } // set while running
    const std::optional<QUuid>& aiErrorProject() const { return m_aiErrorProject; } // a project review's error
    // What the model is doing in the running AI stage ("Writing the answer — 412 tokens, 8 s"); empty
    // when no model exchange runs.
    const QString& analysisProgress() const { return m_analysisProgress; }
    const QString& reviewProgress() const { return m_reviewProgress; }
    // Size, quantisation and context window of a listed model ("8.2B, Q4_K_M, 40,960-token context");
    // empty when unknown.
    QString modelDetail(const QString& name) const { return m_modelDetails.value(name); }
    // What the last model-list refresh found of Ollama; none before the first one ends.
    const std::optional<readiness::State>& readiness() const { return m_readiness; }
    // The listed model that fits this computer's memory best; empty when none is listed.
    const QString& bestFitModel() const { return m_bestFitModel; }
    // The model to install on this computer, from its memory.
    QString suggestedModel() const { return readiness::suggestedModel(m_memoryBytes); }
    qint64 memoryBytes() const { return m_memoryBytes; }
    // The memory the suggestions are made for; this computer's unless set.
    void setMemoryBytes(qint64 bytes) { m_memoryBytes = bytes; }

    // Written by the window: the model picker, and the message of a failed project removal.
    void setSelectedModel(const QString& model);
    void setError(const std::optional<QString>& text);

    // Refreshes `aiModels` from Ollama. No guard: overlapping refreshes each apply their outcome
    // when they end.
    QCoro::Task<void> models();

    // The three checks of one page (technical SEO, AI content review, structured-data check with
    // AI comparison), each stage's result saved through the store as soon as it succeeds. Refused
    // silently while a full analysis or a project review runs.
    // While the analysis queue runs it is refused with a message in `error`.
    QCoro::Task<void> runFullAnalysis(ProjectStore& store, const QUuid& projectID, const PageRecord& page);
    // For the analysis queue: the same run of one of its pages, and its running flag.
    QCoro::Task<void> runQueuedAnalysis(ProjectStore& store, const QUuid& projectID, const PageRecord& page);
    void setQueueRunning(bool running);

    // The project-wide review of the ticked pages (taken in project order) from their saved page
    // texts. Refused silently while a review runs, without a selected model, or with fewer than
    // two of the project's pages ticked.
    QCoro::Task<void> analyseCombined(ProjectStore& store, const WebsiteProject& project,
                                      const QSet<QUuid>& selectedIDs);

    // Stop the running full analysis or project review at once: the exchange is closed, nothing of
    // the running stage is saved and earlier stages stay saved. A full analysis says so in
    // `analysisNotice` ("Cancelled — the technical audit was saved; the AI review and the schema
    // comparison were not run."), a project review in `aiError` ("<stage prefix>Cancelled").
    // Nothing happens when no such run is under way.
    void cancelFullAnalysis();
    void cancelProjectReview();

    // Writes the client report of the page as PDF (`pdf`) or Markdown to a file chosen in the save
    // dialog, which opens in the project's Reports folder. Blocks while the dialog is open.
    // Failures go to `error`; a cancelled dialog writes nothing and says nothing.
    void exportUnified(const WebsiteProject& project, const PageRecord& page, ProjectStore& store, bool pdf);

    // The save dialog the exports show: the window gives a QFileDialog, tests preset answers.
    void setSaveDialog(std::shared_ptr<ReportSaveDialog> dialog);

signals:
    void aiRunningChanged();
    void aiModelsChanged();
    void selectedModelChanged();
    void errorChanged();
    void aiErrorChanged();
    void fullAnalysisRunningChanged();
    void analysisStageChanged();
    void analysisErrorsChanged();
    void analysisNoticeChanged();
    void runTargetsChanged(); // any of the four targets above
    void queueRunningChanged();
    void analysisProgressChanged();
    void reviewProgressChanged();
    void readinessChanged(); // readiness or bestFitModel

private:
    struct Run;
    QCoro::Task<void> fullAnalysisJob(QPointer<ProjectStore> store, PageTarget target, QString model,
                                      std::shared_ptr<Run> run);
    QCoro::Task<void> combinedJob(QPointer<ProjectStore> store, QUuid projectID, QList<ProjectReviewPage> pages,
                                  QList<QUuid> pageIDs, QString model, std::shared_ptr<Run> run);
    void finishFullAnalysis();
    void finishProjectReview();
    // Every observable field changes here: the value is stored and `changed` emitted only when it differs.
    template <typename T>
    void change(T& field, const std::type_identity_t<T>& value, void (WorkspaceModel::*changed)());
    void appendAnalysisError(const QString& line);

    QUrl m_ollama;
    std::optional<QString> m_ollamaRefusal;
    std::shared_ptr<ReportSaveDialog> m_saveDialog;
    std::shared_ptr<Run> m_fullRun;
    std::shared_ptr<Run> m_reviewRun;
    QHash<QString, QString> m_modelDetails;
    qint64 m_memoryBytes = readiness::totalMemoryBytes();
    std::optional<readiness::State> m_readiness;
    QString m_bestFitModel;

    bool m_aiRunning = false;
    QStringList m_aiModels;
    QString m_selectedModel;
    std::optional<QString> m_error;
    std::optional<QString> m_aiError;
    bool m_fullAnalysisRunning = false;
    bool m_queueRunning = false;
    QString m_analysisStage;
    QStringList m_analysisErrors;
    std::optional<QString> m_analysisNotice;
    std::optional<qsizetype> m_cancelledAtStage;
    std::optional<PageTarget> m_fullAnalysisTarget;
    std::optional<PageTarget> m_analysisErrorsTarget;
    std::optional<QUuid> m_projectReviewTarget;
    std::optional<QUuid> m_aiErrorProject;
    QString m_analysisProgress;
    QString m_reviewProgress;
};

} // namespace larkspire
