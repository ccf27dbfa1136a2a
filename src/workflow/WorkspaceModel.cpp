#include "workflow/WorkspaceModel.h"

#include "ai/LocalAIEngine.h"
#include "ai/LocalAIError.h"
#include "audit/AuditEngine.h"
#include "core/Error.h"
#include "projects/ProjectStore.h"
#include "report/ReportExport.h"
#include "report/UnifiedClientReport.h"
#include "schema/SchemaChecker.h"

#include <exception>

namespace larkspire {

namespace {

const QString stageTechnical = QStringLiteral("1 of 3 \u2014 Technical SEO");
const QString stageContent = QStringLiteral("2 of 3 \u2014 AI content and content gaps");
const QString stageSchema = QStringLiteral("3 of 3 \u2014 Schema and content consistency");

// The description of the exception being handled: ours carry a user-facing text; anything else
// (a library's own exception, exhausted memory) still becomes a line rather than a lost job.
QString describeCurrentException()
{
    try {
        throw;
    } catch (const Error& error) {
        return error.description();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}

// A job refused by its guard: an already finished task.
QCoro::Task<void> nothingToDo()
{
    co_return;
}

} // namespace

QUrl WorkspaceModel::defaultOllamaAddress()
{
    return LocalAIEngine::defaultOllamaURL();
}

// One running job: its cancel switch and progress watcher, and the prefix of the stage it is in.
struct WorkspaceModel::Run
{
    AIRun ai;
    QString stagePrefix;
};

WorkspaceModel::WorkspaceModel(QUrl ollama, QObject* parent)
    : QObject(parent)
    , ollama(std::move(ollama))
{
    if (!this->ollama.isEmpty())
        return;
    this->ollama = defaultOllamaAddress();
    try {
        if (const std::optional<QUrl> fromEnvironment = larkspire::ollama::addressFromEnvironment())
            this->ollama = *fromEnvironment;
    } catch (const Error& refused) {
        ollamaRefusal = refused.description();
    }
}

WorkspaceModel::~WorkspaceModel()
{
    // A job still waiting on the network resumes later; cancelled, it ends without touching the workspace.
    if (fullRun)
        fullRun->ai.cancel.cancel();
    if (reviewRun)
        reviewRun->ai.cancel.cancel();
}

void WorkspaceModel::setSelectedModel(const QString& model)
{
    if (selectedModelValue == model)
        return;
    selectedModelValue = model;
    emit selectedModelChanged();
}

void WorkspaceModel::setError(const std::optional<QString>& text)
{
    if (errorValue == text)
        return;
    errorValue = text;
    emit errorChanged();
}

void WorkspaceModel::setAIRunning(bool value)
{
    if (aiRunningValue == value)
        return;
    aiRunningValue = value;
    emit aiRunningChanged();
}

void WorkspaceModel::setAIModels(const QStringList& value)
{
    if (aiModelsValue == value)
        return;
    aiModelsValue = value;
    emit aiModelsChanged();
}

void WorkspaceModel::setAIError(const std::optional<QString>& value)
{
    if (aiErrorValue == value)
        return;
    aiErrorValue = value;
    emit aiErrorChanged();
}

void WorkspaceModel::setFullAnalysisRunning(bool value)
{
    if (fullAnalysisRunningValue == value)
        return;
    fullAnalysisRunningValue = value;
    emit fullAnalysisRunningChanged();
}

void WorkspaceModel::setAnalysisStage(const QString& value)
{
    if (analysisStageValue == value)
        return;
    analysisStageValue = value;
    emit analysisStageChanged();
}

void WorkspaceModel::setAnalysisErrors(const QStringList& value)
{
    if (analysisErrorsValue == value)
        return;
    analysisErrorsValue = value;
    emit analysisErrorsChanged();
}

void WorkspaceModel::appendAnalysisError(const QString& line)
{
    analysisErrorsValue.append(line);
    emit analysisErrorsChanged();
}

template <typename T>
void WorkspaceModel::setTarget(std::optional<T>& field, const std::optional<T>& value)
{
    if (field == value)
        return;
    field = value;
    emit runTargetsChanged();
}

void WorkspaceModel::setAnalysisProgress(const QString& value)
{
    if (analysisProgressValue == value)
        return;
    analysisProgressValue = value;
    emit analysisProgressChanged();
}

void WorkspaceModel::setReviewProgress(const QString& value)
{
    if (reviewProgressValue == value)
        return;
    reviewProgressValue = value;
    emit reviewProgressChanged();
}

void WorkspaceModel::setSaveDialog(std::shared_ptr<ReportSaveDialog> dialog)
{
    saveDialog = std::move(dialog);
}

QCoro::Task<void> WorkspaceModel::models()
{
    // The window may be closed (and the workspace gone) before Ollama answers.
    const QPointer<WorkspaceModel> alive(this);
    try {
        if (ollamaRefusal)
            throw MessageError(*ollamaRefusal);
        const LocalAIEngine engine(ollama);
        const QList<ModelInfo> listed = co_await engine.textModels();
        if (!alive)
            co_return;
        QStringList names;
        modelDetails.clear();
        for (const ModelInfo& model : listed) {
            names.append(model.name);
            QStringList parts;
            for (const QString& part : {model.parameterSize, model.quantisation}) {
                if (!part.isEmpty())
                    parts.append(part);
            }
            modelDetails.insert(model.name, parts.join(QStringLiteral(", ")));
        }
        setAIModels(names);
        if (!names.contains(selectedModelValue))
            setSelectedModel(names.value(0));
        if (names.isEmpty())
            setAIError(LocalAIError(LocalAIError::Kind::noModel).description());
        else
            setAIError(std::nullopt);
        setTarget(aiErrorProjectValue, std::optional<QUuid>());
    } catch (...) {
        if (!alive)
            co_return;
        setAIError(QStringLiteral("Ollama unavailable: ") + describeCurrentException());
        setTarget(aiErrorProjectValue, std::optional<QUuid>());
    }
}

QCoro::Task<void> WorkspaceModel::runFullAnalysis(ProjectStore& store, const QUuid& projectID, const PageRecord& page)
{
    if (fullAnalysisRunningValue || aiRunningValue)
        return nothingToDo();
    const PageTarget target{projectID, page.id, page.url};
    setTarget(fullTargetValue, std::optional(target));
    setTarget(errorsTargetValue, std::optional(target));
    setFullAnalysisRunning(true);
    setAnalysisErrors({});
    setAIError(std::nullopt);
    setTarget(aiErrorProjectValue, std::optional<QUuid>());
    setError(std::nullopt);
    fullRun = std::make_shared<Run>();
    std::weak_ptr<Run> watched = fullRun;
    fullRun->ai.onProgress = [this, watched](const GenerateProgress& progress) {
        if (!watched.expired() && watched.lock() == fullRun)
            setAnalysisProgress(progress.text());
    };
    // The whole run uses the model selected now, whatever the picker says later.
    return fullAnalysisJob(QPointer<ProjectStore>(&store), target, selectedModelValue, fullRun);
}

void WorkspaceModel::cancelFullAnalysis()
{
    if (!fullRun)
        return;
    const std::shared_ptr<Run> run = std::move(fullRun);
    // The job wakes up to a cancelled run and leaves everything to this.
    run->ai.cancel.cancel();
    appendAnalysisError(run->stagePrefix + CancelledError().description());
    finishFullAnalysis();
}

void WorkspaceModel::finishFullAnalysis()
{
    fullRun.reset();
    setAnalysisProgress(QString());
    setAnalysisStage(QString());
    setTarget(fullTargetValue, std::optional<PageTarget>());
    setFullAnalysisRunning(false);
}

QCoro::Task<void> WorkspaceModel::fullAnalysisJob(QPointer<ProjectStore> store, PageTarget target, QString model,
                                                  std::shared_ptr<Run> run)
{
    // Each stage saves its own result as soon as it has it; a failed stage leaves one line and
    // the run goes on. The store ignores results for a page or project removed meanwhile, and a
    // store that is gone gets nothing. A cancelled run has been wound up by cancelFullAnalysis:
    // whatever the stage brings back is dropped.
    const QUuid projectID = target.projectID;
    const QUuid pageID = target.pageID;
    const QString url = target.url;
    const CancelToken cancel = run->ai.cancel;
    const auto stage = [this, &run](const QString& text, const QString& prefix) {
        run->stagePrefix = prefix;
        setAnalysisProgress(QString());
        setAnalysisStage(text);
    };
    try {
        stage(stageTechnical, QStringLiteral("Technical SEO: "));
        try {
            AuditEngine engine;
            AuditEngine::ExtendedAudit audit = co_await engine.runExtended(url);
            if (cancel.isCancelled())
                co_return;
            if (store)
                store->updatePage(projectID, pageID, [&audit](PageRecord& record) {
                    record.audit = std::move(audit.audit);
                    record.extendedChecks = std::move(audit.extended);
                });
        } catch (...) {
            if (cancel.isCancelled())
                co_return;
            appendAnalysisError(QStringLiteral("Technical SEO: ") + describeCurrentException());
        }

        stage(stageContent, QStringLiteral("AI content: "));
        if (model.isEmpty()) {
            appendAnalysisError(QStringLiteral(
                "AI content: No Ollama model selected. Install/start Ollama and select a model, then rerun."));
        } else {
            try {
                if (ollamaRefusal)
                    throw MessageError(*ollamaRefusal);
                const LocalAIEngine engine(ollama);
                const AIAnalysisResult result = co_await engine.analyse(url, model, run->ai);
                if (cancel.isCancelled())
                    co_return;
                if (store)
                    store->applyReport(result.report, result.sourceText, model, projectID, pageID);
            } catch (...) {
                if (cancel.isCancelled())
                    co_return;
                appendAnalysisError(QStringLiteral("AI content: ") + describeCurrentException());
            }
        }

        stage(stageSchema, QStringLiteral("Schema detection: "));
        std::optional<SchemaReview> detected;
        try {
            const SchemaChecker checker(ollama);
            detected = co_await checker.inspect(url);
            if (cancel.isCancelled())
                co_return;
        } catch (...) {
            if (cancel.isCancelled())
                co_return;
            appendAnalysisError(QStringLiteral("Schema detection: ") + describeCurrentException());
        }
        if (detected) {
            SchemaReview review = *detected;
            if (!model.isEmpty()) {
                run->stagePrefix = QStringLiteral("Schema AI comparison: ");
                try {
                    if (ollamaRefusal)
                        throw MessageError(*ollamaRefusal);
                    const SchemaChecker checker(ollama);
                    const QList<SchemaFinding> found = co_await checker.compare(*detected, model, run->ai);
                    if (cancel.isCancelled())
                        co_return;
                    review.findings.append(found);
                    review.comparedWithModel = model;
                } catch (...) {
                    if (cancel.isCancelled())
                        co_return;
                    appendAnalysisError(QStringLiteral("Schema AI comparison: ") + describeCurrentException()
                                        + QStringLiteral(". Schema detection was saved."));
                    review = *detected;
                }
            }
            if (store)
                store->updatePage(projectID, pageID, [&review](PageRecord& record) { record.schemaReview = review; });
        }
    } catch (...) {
        if (cancel.isCancelled())
            co_return;
        // Only a failure outside the stages (a store call) lands here; the flags are cleared below.
        appendAnalysisError(describeCurrentException());
    }
    if (!cancel.isCancelled())
        finishFullAnalysis();
}

QCoro::Task<void> WorkspaceModel::analyseCombined(ProjectStore& store, const WebsiteProject& project,
                                                  const QSet<QUuid>& selectedIDs)
{
    if (aiRunningValue || selectedModelValue.isEmpty())
        return nothingToDo();
    // The project's order, not the order of ticking; ids the project no longer holds drop out.
    QList<ProjectReviewPage> pages;
    QList<QUuid> pageIDs;
    for (const PageRecord& page : project.pages) {
        if (!selectedIDs.contains(page.id))
            continue;
        pages.append(ProjectReviewPage{page.url, page.sourceText});
        pageIDs.append(page.id);
    }
    if (pages.size() < 2)
        return nothingToDo();
    setTarget(reviewTargetValue, std::optional(project.id));
    setAIRunning(true);
    setAIError(std::nullopt);
    setTarget(aiErrorProjectValue, std::optional<QUuid>());
    reviewRun = std::make_shared<Run>();
    reviewRun->stagePrefix = QStringLiteral("Project review failed; previous results are safe. ");
    std::weak_ptr<Run> watched = reviewRun;
    reviewRun->ai.onProgress = [this, watched](const GenerateProgress& progress) {
        if (!watched.expired() && watched.lock() == reviewRun)
            setReviewProgress(progress.text());
    };
    return combinedJob(QPointer<ProjectStore>(&store), project.id, std::move(pages), std::move(pageIDs),
                       selectedModelValue, reviewRun);
}

void WorkspaceModel::cancelProjectReview()
{
    if (!reviewRun)
        return;
    const std::shared_ptr<Run> run = std::move(reviewRun);
    run->ai.cancel.cancel();
    const std::optional<QUuid> project = reviewTargetValue;
    setAIError(run->stagePrefix + CancelledError().description());
    setTarget(aiErrorProjectValue, project);
    finishProjectReview();
}

void WorkspaceModel::finishProjectReview()
{
    reviewRun.reset();
    setReviewProgress(QString());
    setTarget(reviewTargetValue, std::optional<QUuid>());
    setAIRunning(false);
}

QCoro::Task<void> WorkspaceModel::combinedJob(QPointer<ProjectStore> store, QUuid projectID,
                                              QList<ProjectReviewPage> pages, QList<QUuid> pageIDs, QString model,
                                              std::shared_ptr<Run> run)
{
    const CancelToken cancel = run->ai.cancel;
    try {
        if (ollamaRefusal)
            throw MessageError(*ollamaRefusal);
        const LocalAIEngine engine(ollama);
        const LocalAIReport report = co_await engine.analyseProject(pages, model, run->ai);
        if (cancel.isCancelled())
            co_return;
        if (store)
            store->applyCombinedReport(report, projectID, pageIDs, model);
    } catch (...) {
        if (cancel.isCancelled())
            co_return;
        setAIError(QStringLiteral("Project review failed; previous results are safe. ") + describeCurrentException());
        setTarget(aiErrorProjectValue, std::optional(projectID));
    }
    finishProjectReview();
}

void WorkspaceModel::exportUnified(const WebsiteProject& project, const PageRecord& page, ProjectStore& store, bool pdf)
{
    // Without a dialog nobody can choose a file: the same as a cancelled dialog.
    if (!saveDialog)
        return;
    try {
        const UnifiedClientReport report{project.name, page};
        const ReportExportResult result = ReportExport::run(
            report, [&store, &project] { return store.reportsDirectory(project); }, *saveDialog, pdf);
        if (result.error)
            setError(result.error);
    } catch (...) {
        // The export reports its own failures; anything else still must not reach the window.
        setError(QStringLiteral("Report export failed: ") + describeCurrentException());
    }
}

} // namespace larkspire
