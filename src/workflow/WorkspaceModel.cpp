#include "workflow/WorkspaceModel.h"

namespace larkspire {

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

// The jobs below are filled in once the engines and the store they drive are in the tree; until
// then they do nothing, so that the window can be built against the final interface.
QCoro::Task<void> WorkspaceModel::models()
{
    co_return;
}

QCoro::Task<void> WorkspaceModel::runFullAnalysis(ProjectStore&, const QUuid&, const PageRecord&)
{
    co_return;
}

QCoro::Task<void> WorkspaceModel::analyseCombined(ProjectStore&, const WebsiteProject&, const QSet<QUuid>&)
{
    co_return;
}

void WorkspaceModel::exportUnified(const WebsiteProject&, const PageRecord&, ProjectStore&, bool)
{
}

} // namespace larkspire
