/*
 * Runs the window's work on the event loop: refreshing the model list, the three-stage full
 * analysis of one page, the project-wide review and the client-report export. A full analysis and
 * a project review each keep their cancel token, progress callback and stage record in a shared
 * Run, held in m_fullRun or m_reviewRun and also handed to the job's coroutine. Cancelling moves
 * the Run out of the field and winds up the visible state at once. When the coroutine wakes after
 * an await, it sees the cancelled token and returns without touching the workspace. Results go to
 * the ProjectStore through a QPointer, and every observable field changes through `change`, which
 * emits only on a real difference.
 */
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

// Stage labels shown in analysisStage; their numbering matches the indices 0 to 2 of
// fullAnalysisStages and Run::stage.
const QString stageTechnical = QStringLiteral("1 of 3 \u2014 Technical SEO");
const QString stageContent = QStringLiteral("2 of 3 \u2014 AI content and content gaps");
const QString stageSchema = QStringLiteral("3 of 3 \u2014 Schema and content consistency");

// The description of the exception being handled: ours carry a user-facing text; anything else
// (a library's own exception, exhausted memory) still becomes a line rather than a lost job.
QString describeCurrentException()
{
    // Rethrows the exception currently being handled, so this may only be called from inside a
    // catch block; with no active exception, `throw;` calls std::terminate.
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
    // Returning an already finished task lets every guard keep the Task return type, and a caller
    // that awaits it resumes at once.
    co_return;
}

} // namespace

QUrl WorkspaceModel::defaultOllamaAddress()
{
    return LocalAIEngine::defaultOllamaURL();
}

// One running job: its cancel switch and progress watcher, the prefix of the stage it is in, and for a full
// analysis the stage's place and what the run has saved so far.
struct WorkspaceModel::Run
{
    // Carries the cancel token and the onProgress callback that the engines receive for their
    // model exchanges.
    AIRun ai;
    QString stagePrefix;
    // Set by the stage lambda before each stage starts; cancelFullAnalysis names this stage and
    // all later ones as not run.
    qsizetype stage = 0; // of fullAnalysisStages
    // A stage's name is appended only after its result reached the store, so a failed stage is
    // never listed as saved.
    QStringList saved; // of fullAnalysisStages
};

namespace {

// The three stages of a full analysis as the sentence after a cancel names them.
const QStringList& fullAnalysisStages()
{
    // Built once on first use; the indices must stay in step with the stage numbers used in
    // fullAnalysisJob.
    static const QStringList names{QStringLiteral("the technical audit"), QStringLiteral("the AI review"),
                                   QStringLiteral("the schema comparison")};
    return names;
}

// "a", "a and b", "a, b and c".
QString spokenList(const QStringList& items)
{
    // Zero items give an empty string and one item gives itself; {a, b, c} becomes "a, b" + " and
    // " + "c".
    if (items.size() < 2)
        return items.value(0);
    return QStringList(items.mid(0, items.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ")
        + items.last();
}

// "Cancelled — the technical audit was saved; the AI review and the schema comparison were not run."
QString cancelNotice(const QStringList& saved, const QStringList& notRun)
{
    // Cancelling during stage 0 gives an empty saved list and all three names not run: "Cancelled
    // — nothing was saved; the technical audit, the AI review and the schema comparison were not
    // run."
    const QString kept = saved.isEmpty()
        ? QStringLiteral("nothing was saved")
        : spokenList(saved) + (saved.size() == 1 ? QStringLiteral(" was saved") : QStringLiteral(" were saved"));
    return QStringLiteral("Cancelled — ") + kept + QStringLiteral("; ") + spokenList(notRun)
        + (notRun.size() == 1 ? QStringLiteral(" was not run.") : QStringLiteral(" were not run."));
}

} // namespace

WorkspaceModel::WorkspaceModel(QUrl ollama, QObject* parent)
    : QObject(parent)
    , m_ollama(std::move(ollama))
{
    // An address passed in wins; the environment is read only when none was given.
    if (!m_ollama.isEmpty())
        return;
    m_ollama = defaultOllamaAddress();
    // A refused OLLAMA_HOST leaves m_ollama at the default and records the reason; every AI path
    // checks m_ollamaRefusal first and fails with it instead of contacting any server.
    try {
        if (const std::optional<QUrl> fromEnvironment = larkspire::ollama::addressFromEnvironment())
            m_ollama = *fromEnvironment;
    } catch (const Error& refused) {
        m_ollamaRefusal = refused.description();
    }
}

WorkspaceModel::~WorkspaceModel()
{
    // A job still waiting on the network resumes later; cancelled, it ends without touching the workspace.
    if (m_fullRun)
        m_fullRun->ai.cancel.cancel();
    if (m_reviewRun)
        m_reviewRun->ai.cancel.cancel();
}

template <typename T>
void WorkspaceModel::change(T& field, const std::type_identity_t<T>& value, void (WorkspaceModel::*changed)())
{
    // std::type_identity_t keeps `value` out of deduction, so T comes from the field alone and
    // arguments such as {} or std::nullopt convert to the field's type.
    if (field == value)
        return;
    field = value;
    emit(this->*changed)();
}

void WorkspaceModel::setSelectedModel(const QString& model)
{
    change(m_selectedModel, model, &WorkspaceModel::selectedModelChanged);
}

void WorkspaceModel::setError(const std::optional<QString>& text)
{
    change(m_error, text, &WorkspaceModel::errorChanged);
}

void WorkspaceModel::appendAnalysisError(const QString& line)
{
    // Bypasses `change` because an append always changes the list.
    m_analysisErrors.append(line);
    emit analysisErrorsChanged();
}

void WorkspaceModel::setSaveDialog(std::shared_ptr<ReportSaveDialog> dialog)
{
    m_saveDialog = std::move(dialog);
}

QCoro::Task<void> WorkspaceModel::models()
{
    // The window may be closed (and the workspace gone) before Ollama answers.
    const QPointer<WorkspaceModel> alive(this);
    // Starts as noServer, so a refusal only fills in the problem and takes the noServer branch
    // below without any network call.
    readiness::Check found;
    if (m_ollamaRefusal) {
        found.problem = *m_ollamaRefusal;
    } else {
        readiness::Check checked = co_await readiness::check(m_ollama, false);
        found = std::move(checked);
    }
    // The coroutine may resume after the workspace was destroyed; every member access must come
    // after this check.
    if (!alive)
        co_return;
    // With no server, the previous model list, details and selection stay as they were; only the
    // error and readiness change.
    if (found.state == readiness::State::noServer) {
        change(m_aiError, QStringLiteral("Ollama unavailable: ") + found.problem, &WorkspaceModel::aiErrorChanged);
        change(m_aiErrorProject, std::nullopt, &WorkspaceModel::runTargetsChanged);
        change(m_readiness, found.state, &WorkspaceModel::readinessChanged);
        co_return;
    }
    QStringList names;
    // Rebuilt from scratch so that details of models no longer installed disappear.
    m_modelDetails.clear();
    for (const readiness::Model& model : found.models) {
        names.append(model.info.name);
        m_modelDetails.insert(model.info.name, readiness::detail(model));
    }
    // bestFit gives -1 for an empty list, which becomes an empty bestFitModel.
    const qsizetype best = readiness::bestFit(found.models, m_memoryBytes);
    change(m_bestFitModel, best < 0 ? QString() : found.models[best].info.name, &WorkspaceModel::readinessChanged);
    change(m_aiModels, names, &WorkspaceModel::aiModelsChanged);
    // A selection that is still installed is kept; otherwise the first listed model is chosen, or
    // an empty name when none is listed.
    if (!names.contains(m_selectedModel))
        setSelectedModel(names.value(0));
    if (names.isEmpty())
        change(m_aiError, LocalAIError(LocalAIError::Kind::noModel).description(), &WorkspaceModel::aiErrorChanged);
    else
        change(m_aiError, std::nullopt, &WorkspaceModel::aiErrorChanged);
    change(m_aiErrorProject, std::nullopt, &WorkspaceModel::runTargetsChanged);
    change(m_readiness, found.state, &WorkspaceModel::readinessChanged);
}

void WorkspaceModel::setQueueRunning(bool running)
{
    change(m_queueRunning, running, &WorkspaceModel::queueRunningChanged);
}

QCoro::Task<void> WorkspaceModel::runFullAnalysis(ProjectStore& store, const QUuid& projectID, const PageRecord& page)
{
    // Only this entry point checks the queue; the queue itself enters through runQueuedAnalysis
    // and so is not refused here.
    if (m_queueRunning) {
        setError(QStringLiteral(
            "All pages of a project are being analysed; start this analysis when they are done or cancelled."));
        return nothingToDo();
    }
    return runQueuedAnalysis(store, projectID, page);
}

QCoro::Task<void> WorkspaceModel::runQueuedAnalysis(ProjectStore& store, const QUuid& projectID, const PageRecord& page)
{
    // Refused without any state change while a full analysis or a project review runs.
    if (m_fullAnalysisRunning || m_aiRunning)
        return nothingToDo();
    // Only ids and the URL are kept; the page reference is not used after this call returns.
    const PageTarget target{projectID, page.id, page.url};
    change(m_fullAnalysisTarget, target, &WorkspaceModel::runTargetsChanged);
    // Unlike fullAnalysisTarget, this stays after the run ends, so the error lines remain tied to
    // their page.
    change(m_analysisErrorsTarget, target, &WorkspaceModel::runTargetsChanged);
    change(m_fullAnalysisRunning, true, &WorkspaceModel::fullAnalysisRunningChanged);
    change(m_analysisErrors, {}, &WorkspaceModel::analysisErrorsChanged);
    change(m_analysisNotice, std::nullopt, &WorkspaceModel::analysisNoticeChanged);
    change(m_aiError, std::nullopt, &WorkspaceModel::aiErrorChanged);
    change(m_aiErrorProject, std::nullopt, &WorkspaceModel::runTargetsChanged);
    setError(std::nullopt);
    m_cancelledAtStage.reset();
    // Replacing the Run gives the new run a fresh cancel token; a job still pending from a
    // cancelled run keeps its own Run.
    m_fullRun = std::make_shared<Run>();
    std::weak_ptr<Run> watched = m_fullRun;
    m_fullRun->ai.onProgress = [this, watched](const GenerateProgress& progress) {
        // Progress counts only while this Run is still the current one. The expired check matters:
        // an expired pointer locks to null, which would compare equal to an empty m_fullRun.
        if (!watched.expired() && watched.lock() == m_fullRun)
            change(m_analysisProgress, progress.text(), &WorkspaceModel::analysisProgressChanged);
    };
    // The whole run uses the model selected now, whatever the picker says later.
    return fullAnalysisJob(QPointer<ProjectStore>(&store), target, m_selectedModel, m_fullRun);
}

void WorkspaceModel::cancelFullAnalysis()
{
    if (!m_fullRun)
        return;
    // Moving out empties m_fullRun at once, so stale progress is ignored and a new run may start;
    // the job's own shared_ptr keeps the Run alive.
    const std::shared_ptr<Run> run = std::move(m_fullRun);
    // The job wakes up to a cancelled run and leaves everything to this.
    run->ai.cancel.cancel();
    // For example, cancelling in stage 1 after a successful audit gives saved {the technical
    // audit} and, by mid(1), not run {the AI review, the schema comparison}.
    m_cancelledAtStage = run->stage;
    change(m_analysisNotice, cancelNotice(run->saved, fullAnalysisStages().mid(run->stage)),
           &WorkspaceModel::analysisNoticeChanged);
    finishFullAnalysis();
}

void WorkspaceModel::finishFullAnalysis()
{
    // analysisErrors, analysisErrorsTarget and analysisNotice are left in place so the outcome
    // stays visible after the run.
    m_fullRun.reset();
    change(m_analysisProgress, QString(), &WorkspaceModel::analysisProgressChanged);
    change(m_analysisStage, QString(), &WorkspaceModel::analysisStageChanged);
    change(m_fullAnalysisTarget, std::nullopt, &WorkspaceModel::runTargetsChanged);
    change(m_fullAnalysisRunning, false, &WorkspaceModel::fullAnalysisRunningChanged);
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
    // Copied before the first await; it is checked after each await and in each catch, because
    // cancelFullAnalysis may have wound the run up meanwhile.
    const CancelToken cancel = run->ai.cancel;
    // Clears the previous stage's progress text so that it never shows under the new stage label.
    const auto stage = [this, &run](qsizetype index, const QString& text, const QString& prefix) {
        run->stage = index;
        run->stagePrefix = prefix;
        change(m_analysisProgress, QString(), &WorkspaceModel::analysisProgressChanged);
        change(m_analysisStage, text, &WorkspaceModel::analysisStageChanged);
    };
    try {
        stage(0, stageTechnical, QStringLiteral("Technical SEO: "));
        try {
            AuditEngine engine;
            AuditEngine::ExtendedAudit audit = co_await engine.runExtended(url);
            if (cancel.isCancelled())
                co_return;
            // A null QPointer means the store was destroyed during the await; the stage is then
            // neither saved nor listed as saved.
            if (store)
                store->updatePage(projectID, pageID, [&audit](PageRecord& record) {
                    record.audit = std::move(audit.audit);
                    record.extendedChecks = std::move(audit.extended);
                });
            run->saved << fullAnalysisStages()[0];
        } catch (...) {
            if (cancel.isCancelled())
                co_return;
            appendAnalysisError(QStringLiteral("Technical SEO: ") + describeCurrentException());
        }

        stage(1, stageContent, QStringLiteral("AI content: "));
        // Without a model, the AI stage becomes an error line and the run goes on to the schema
        // stage.
        if (model.isEmpty()) {
            appendAnalysisError(QStringLiteral(
                "AI content: No Ollama model selected. Install/start Ollama and select a model, then rerun."));
        } else {
            try {
                // The refusal is thrown so that it passes through the catch below and gets the
                // stage's prefix like any other failure.
                if (m_ollamaRefusal)
                    throw MessageError(*m_ollamaRefusal);
                const LocalAIEngine engine(m_ollama);
                const AIAnalysisResult result = co_await engine.analyse(url, model, run->ai);
                if (cancel.isCancelled())
                    co_return;
                if (store)
                    store->applyReport(result.report, result.sourceText, model, projectID, pageID, result.readNote);
                run->saved << fullAnalysisStages()[1];
            } catch (...) {
                if (cancel.isCancelled())
                    co_return;
                appendAnalysisError(QStringLiteral("AI content: ") + describeCurrentException());
            }
        }

        stage(2, stageSchema, QStringLiteral("Schema detection: "));
        // Stays empty when detection fails, and then no schema review is saved at all.
        std::optional<SchemaReview> detected;
        try {
            const SchemaChecker checker(m_ollama);
            detected = co_await checker.inspect(url);
            if (cancel.isCancelled())
                co_return;
        } catch (...) {
            if (cancel.isCancelled())
                co_return;
            appendAnalysisError(QStringLiteral("Schema detection: ") + describeCurrentException());
        }
        if (detected) {
            // The review starts as the plain detection; comparison findings are added only after
            // the comparison returns.
            SchemaReview review = *detected;
            if (!model.isEmpty()) {
                // Only the prefix changes; the stage index stays 2, so a cancel here reports the
                // schema comparison as not run.
                run->stagePrefix = QStringLiteral("Schema AI comparison: ");
                try {
                    if (m_ollamaRefusal)
                        throw MessageError(*m_ollamaRefusal);
                    const SchemaChecker checker(m_ollama);
                    const SchemaComparison found = co_await checker.compare(*detected, model, run->ai);
                    if (cancel.isCancelled())
                        co_return;
                    review.findings.append(found.findings);
                    review.comparedWithModel = model;
                    review.modelRead = found.readNote;
                } catch (...) {
                    if (cancel.isCancelled())
                        co_return;
                    // One full stop between the reason and the note, whether the reason ends with one or not.
                    QString reason = describeCurrentException();
                    // "Timed out." and "Timed out" both give "Schema AI comparison: Timed out.
                    // Schema detection was saved."
                    if (reason.endsWith(u'.'))
                        reason.chop(1);
                    appendAnalysisError(QStringLiteral("Schema AI comparison: ") + reason
                                        + QStringLiteral(". Schema detection was saved."));
                    review = *detected;
                }
            }
            // The schema review is saved once, after the comparison, with or without its findings.
            if (store)
                store->updatePage(projectID, pageID, [&review](PageRecord& record) { record.schemaReview = review; });
        }
    } catch (...) {
        if (cancel.isCancelled())
            co_return;
        // Only a failure outside the stages (a store call) lands here; the flags are cleared below.
        appendAnalysisError(describeCurrentException());
    }
    // A cancelled run was already finished by cancelFullAnalysis; finishing again here would reset
    // m_fullRun and the flags of a newer run started since.
    if (!cancel.isCancelled())
        finishFullAnalysis();
}

QCoro::Task<void> WorkspaceModel::analyseCombined(ProjectStore& store, const WebsiteProject& project,
                                                  const QSet<QUuid>& selectedIDs)
{
    // Refused silently while a review runs or when no model is selected.
    if (m_aiRunning || m_selectedModel.isEmpty())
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
    // Checked after filtering, so ticked ids the project no longer holds do not count toward the
    // two pages.
    if (pages.size() < 2)
        return nothingToDo();
    change(m_projectReviewTarget, project.id, &WorkspaceModel::runTargetsChanged);
    change(m_aiRunning, true, &WorkspaceModel::aiRunningChanged);
    change(m_aiError, std::nullopt, &WorkspaceModel::aiErrorChanged);
    change(m_aiErrorProject, std::nullopt, &WorkspaceModel::runTargetsChanged);
    m_reviewRun = std::make_shared<Run>();
    // cancelProjectReview puts this prefix in front of its cancel message.
    m_reviewRun->stagePrefix = QStringLiteral("Project review failed; previous results are safe. ");
    std::weak_ptr<Run> watched = m_reviewRun;
    m_reviewRun->ai.onProgress = [this, watched](const GenerateProgress& progress) {
        // Same filter as in runQueuedAnalysis: progress from a cancelled or replaced review is
        // dropped.
        if (!watched.expired() && watched.lock() == m_reviewRun)
            change(m_reviewProgress, progress.text(), &WorkspaceModel::reviewProgressChanged);
    };
    return combinedJob(QPointer<ProjectStore>(&store), project.id, std::move(pages), std::move(pageIDs),
                       m_selectedModel, m_reviewRun);
}

void WorkspaceModel::cancelProjectReview()
{
    if (!m_reviewRun)
        return;
    const std::shared_ptr<Run> run = std::move(m_reviewRun);
    run->ai.cancel.cancel();
    // Read before finishProjectReview clears the target, so the cancel message stays tied to its
    // project.
    const std::optional<QUuid> project = m_projectReviewTarget;
    change(m_aiError, run->stagePrefix + CancelledError().description(), &WorkspaceModel::aiErrorChanged);
    change(m_aiErrorProject, project, &WorkspaceModel::runTargetsChanged);
    finishProjectReview();
}

void WorkspaceModel::finishProjectReview()
{
    m_reviewRun.reset();
    change(m_reviewProgress, QString(), &WorkspaceModel::reviewProgressChanged);
    change(m_projectReviewTarget, std::nullopt, &WorkspaceModel::runTargetsChanged);
    change(m_aiRunning, false, &WorkspaceModel::aiRunningChanged);
}

QCoro::Task<void> WorkspaceModel::combinedJob(QPointer<ProjectStore> store, QUuid projectID,
                                              QList<ProjectReviewPage> pages, QList<QUuid> pageIDs, QString model,
                                              std::shared_ptr<Run> run)
{
    const CancelToken cancel = run->ai.cancel;
    try {
        // Thrown so that the refusal becomes the review's error through the catch below.
        if (m_ollamaRefusal)
            throw MessageError(*m_ollamaRefusal);
        const LocalAIEngine engine(m_ollama);
        const ProjectReviewResult result = co_await engine.analyseProject(pages, model, run->ai);
        if (cancel.isCancelled())
            co_return;
        if (store)
            store->applyCombinedReport(result.report, projectID, pageIDs, model, result.readNote);
    } catch (...) {
        if (cancel.isCancelled())
            co_return;
        // The same prefix as Run::stagePrefix, so a failure and a cancel read alike.
        change(m_aiError,
               QStringLiteral("Project review failed; previous results are safe. ") + describeCurrentException(),
               &WorkspaceModel::aiErrorChanged);
        change(m_aiErrorProject, projectID, &WorkspaceModel::runTargetsChanged);
    }
    // Reached after success or failure; a cancelled job returned earlier because
    // cancelProjectReview already finished it.
    finishProjectReview();
}

void WorkspaceModel::exportUnified(const WebsiteProject& project, const PageRecord& page, ProjectStore& store, bool pdf)
{
    // Without a dialog nobody can choose a file: the same as a cancelled dialog.
    if (!m_saveDialog)
        return;
    try {
        const UnifiedClientReport report{project.name, page};
        const ReportExportResult result = ReportExport::run(
            report, [&store, &project] { return store.reportsDirectory(project); }, *m_saveDialog, pdf);
        // Only a failure sets `error`; a successful or cancelled export leaves the current message
        // as it is.
        if (result.error)
            setError(result.error);
    } catch (...) {
        // The export reports its own failures; anything else still must not reach the window.
        setError(QStringLiteral("Report export failed: ") + describeCurrentException());
    }
}

} // namespace larkspire
