#include "workflow/WorkspaceModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace larkspire;

TEST(WorkspaceState, StartsIdleWithNothingSelected)
{
    WorkspaceModel workspace;
    EXPECT_EQ(workspace.ollamaAddress(), QUrl(QStringLiteral("http://127.0.0.1:11434")));
    EXPECT_FALSE(workspace.aiRunning());
    EXPECT_FALSE(workspace.fullAnalysisRunning());
    EXPECT_TRUE(workspace.aiModels().isEmpty());
    EXPECT_TRUE(workspace.selectedModel().isEmpty());
    EXPECT_FALSE(workspace.error().has_value());
    EXPECT_FALSE(workspace.aiError().has_value());
    EXPECT_TRUE(workspace.analysisStage().isEmpty());
    EXPECT_TRUE(workspace.analysisErrors().isEmpty());
}

TEST(WorkspaceState, WindowWrittenFieldsSignalOnlyRealChanges)
{
    WorkspaceModel workspace;
    QSignalSpy modelSpy(&workspace, &WorkspaceModel::selectedModelChanged);
    QSignalSpy errorSpy(&workspace, &WorkspaceModel::errorChanged);

    workspace.setSelectedModel(QStringLiteral("qwen3:8b"));
    workspace.setSelectedModel(QStringLiteral("qwen3:8b"));
    EXPECT_EQ(modelSpy.count(), 1);
    EXPECT_EQ(workspace.selectedModel(), QStringLiteral("qwen3:8b"));

    workspace.setError(QStringLiteral("Could not remove project: x"));
    workspace.setError(QStringLiteral("Could not remove project: x"));
    // An empty text is a message of its own, not the absence of one.
    workspace.setError(QString());
    workspace.setError(std::nullopt);
    workspace.setError(std::nullopt);
    EXPECT_EQ(errorSpy.count(), 3);
    EXPECT_FALSE(workspace.error().has_value());
}
