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
    return QUrl(QStringLiteral("http://127.0.0.1:11434"));
}

WorkspaceModel::WorkspaceModel(QUrl ollama, QObject* parent)
    : QObject(parent), ollama(std::move(ollama))
{
}

WorkspaceModel::~WorkspaceModel() = default;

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

void WorkspaceModel::setSaveDialog(std::shared_ptr<ReportSaveDialog> dialog)
{
    saveDialog = std::move(dialog);
}

QCoro::Task<void> WorkspaceModel::models()
{
    try {
        const LocalAIEngine engine(ollama);
        const QStringList names = co_await engine.models();
        setAIModels(names);
        if (!names.contains(selectedModelValue))
            setSelectedModel(names.value(0));
        if (names.isEmpty())
            setAIError(LocalAIError(LocalAIError::Kind::noModel).description());
        else
            setAIError(std::nullopt);
    } catch (...) {
        setAIError(QStringLiteral("Ollama unavailable: ") + describeCurrentException());
    }
}

QCoro::Task<void> WorkspaceModel::runFullAnalysis(ProjectStore& store, const QUuid& projectID, const PageRecord& page)
{
    if (fullAnalysisRunningValue || aiRunningValue)
        return nothingToDo();
    setFullAnalysisRunning(true);
    setAnalysisErrors({});
    setAIError(std::nullopt);
    setError(std::nullopt);
    // The whole run uses the model selected now, whatever the picker says later.
    return fullAnalysisJob(QPointer<ProjectStore>(&store), projectID, page.id, page.url, selectedModelValue);
}

QCoro::Task<void> WorkspaceModel::fullAnalysisJob(QPointer<ProjectStore> store, QUuid projectID, QUuid pageID,
                                                  QString url, QString model)
{
    // Each stage saves its own result as soon as it has it; a failed stage leaves one line and
    // the run goes on. The store ignores results for a page or project removed meanwhile, and a
    // store that is gone gets nothing.
    try {
        setAnalysisStage(stageTechnical);
        try {
            AuditEngine engine;
            AuditEngine::ExtendedAudit audit = co_await engine.runExtended(url);
            if (store)
                store->updatePage(projectID, pageID, [&audit](PageRecord& record) {
                    record.audit = std::move(audit.audit);
                    record.extendedChecks = std::move(audit.extended);
                });
        } catch (...) {
            appendAnalysisError(QStringLiteral("Technical SEO: ") + describeCurrentException());
        }

        setAnalysisStage(stageContent);
        if (model.isEmpty()) {
            appendAnalysisError(QStringLiteral(
                "AI content: No Ollama model selected. Install/start Ollama and select a model, then rerun."));
        } else {
            try {
                const LocalAIEngine engine(ollama);
                const AIAnalysisResult result = co_await engine.analyse(url, model);
                if (store)
                    store->applyReport(result.report, result.sourceText, model, projectID, pageID);
            } catch (...) {
                appendAnalysisError(QStringLiteral("AI content: ") + describeCurrentException());
            }
        }

        setAnalysisStage(stageSchema);
        std::optional<SchemaReview> detected;
        try {
            const SchemaChecker checker(ollama);
            detected = co_await checker.inspect(url);
        } catch (...) {
            appendAnalysisError(QStringLiteral("Schema detection: ") + describeCurrentException());
        }
        if (detected) {
            SchemaReview review = *detected;
            if (!model.isEmpty()) {
                try {
                    const SchemaChecker checker(ollama);
                    const QList<SchemaFinding> found = co_await checker.compare(*detected, model);
                    review.findings.append(found);
                    review.comparedWithModel = model;
                } catch (...) {
                    appendAnalysisError(QStringLiteral("Schema AI comparison: ") + describeCurrentException()
                                        + QStringLiteral(". Schema detection was saved."));
                    review = *detected;
                }
            }
            if (store)
                store->updatePage(projectID, pageID, [&review](PageRecord& record) { record.schemaReview = review; });
        }
    } catch (...) {
        // Only a failure outside the stages (a store call) lands here; the flags are cleared below.
        appendAnalysisError(describeCurrentException());
    }
    setAnalysisStage(QString());
    setFullAnalysisRunning(false);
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
    setAIRunning(true);
    setAIError(std::nullopt);
    return combinedJob(QPointer<ProjectStore>(&store), project.id, std::move(pages), std::move(pageIDs),
                       selectedModelValue);
}

QCoro::Task<void> WorkspaceModel::combinedJob(QPointer<ProjectStore> store, QUuid projectID,
                                              QList<ProjectReviewPage> pages, QList<QUuid> pageIDs, QString model)
{
    try {
        const LocalAIEngine engine(ollama);
        const LocalAIReport report = co_await engine.analyseProject(pages, model);
        if (store)
            store->applyCombinedReport(report, projectID, pageIDs, model);
    } catch (...) {
        setAIError(QStringLiteral("Project review failed; previous results are safe. ") + describeCurrentException());
    }
    setAIRunning(false);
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
