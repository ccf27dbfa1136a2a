#include "workflow/WorkspaceModel.h"

#include "ai/LocalAIEngine.h"
#include "ai/LocalAIError.h"
#include "core/Error.h"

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

// The runs are filled in once the engines and the store they drive are in the tree; until then
// they do nothing, so that the window can be built against the final interface.
QCoro::Task<void> WorkspaceModel::runFullAnalysis(ProjectStore&, const QUuid&, const PageRecord&)
{
    return nothingToDo();
}

QCoro::Task<void> WorkspaceModel::analyseCombined(ProjectStore&, const WebsiteProject&, const QSet<QUuid>&)
{
    return nothingToDo();
}

void WorkspaceModel::exportUnified(const WebsiteProject&, const PageRecord&, ProjectStore&, bool)
{
}

} // namespace larkspire
