/*
 * Tests WorkspaceModel::models(), which fetches the installed model list from Ollama and then
 * updates aiModels, selectedModel and aiError. A table of cases covers how the selection is kept
 * or replaced. Further tests cover clearing an earlier message on success, keeping the previous
 * list on failure, an unreachable server, and overlapping refreshes. Each case starts its own fake
 * server, so request counts belong to that case. aiError is kept apart from the general error
 * field, which a refresh never touches.
 */
#include "core/Sync.h"
#include "support/FakeOllamaServer.h"
#include "workflow/WorkspaceModel.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace larkspire;
using larkspire::test::FakeOllamaServer;
using larkspire::test::Gate;

namespace {

const QString noModelText = QStringLiteral("Ollama has no installed models. Run: ollama pull qwen3:8b");

// A loopback address where nothing listens: the refused connection of a server that is not running.
const QUrl nobodyListening(QStringLiteral("http://127.0.0.1:1"));

} // namespace

TEST(WorkspaceModelList, RefreshAppliesListSelectionAndMessage)
{
    // One refresh scenario: the models the server lists, the selection beforehand, and the
    // expected list, selection and message afterwards.
    struct Case
    {
        const char* name;
        std::vector<std::string> installed;
        QString selectedBefore;
        QStringList expectedModels;
        QString expectedSelection;
        // An empty optional means the refresh must leave no AI message.
        std::optional<QString> expectedAIError;
    };
    const std::vector<Case> cases = {
        {"first listed model is taken when none is selected",
         {"llama3.2:3b", "qwen3:8b"},
         QString(),
         {"llama3.2:3b", "qwen3:8b"},
         "llama3.2:3b",
         std::nullopt},
        {"a selection still offered stays even if not first",
         {"llama3.2:3b", "qwen3:8b"},
         "qwen3:8b",
         {"llama3.2:3b", "qwen3:8b"},
         "qwen3:8b",
         std::nullopt},
        {"a selection no longer installed falls back to the first",
         {"llama3.2:3b"},
         "qwen3:8b",
         {"llama3.2:3b"},
         "llama3.2:3b",
         std::nullopt},
        {"the match is exact, not by letter case",
         {"Qwen3:8B", "qwen3:8b"},
         "QWEN3:8B",
         {"Qwen3:8B", "qwen3:8b"},
         "Qwen3:8B",
         std::nullopt},
        {"server order and duplicates are kept", {"b", "a", "b"}, QString(), {"b", "a", "b"}, "b", std::nullopt},
        {"an empty list empties the selection and says so", {}, "qwen3:8b", {}, QString(), noModelText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeOllamaServer ollama;
        ASSERT_TRUE(ollama.ok());
        ollama.setModels(c.installed);
        WorkspaceModel workspace(ollama.baseURL());
        workspace.setSelectedModel(c.selectedBefore);
        // This general error is set to check that a model refresh never changes it.
        workspace.setError(QStringLiteral("kept"));

        runSync(workspace.models());

        EXPECT_EQ(workspace.aiModels(), c.expectedModels);
        EXPECT_EQ(workspace.selectedModel(), c.expectedSelection);
        EXPECT_EQ(workspace.aiError(), c.expectedAIError);
        EXPECT_EQ(workspace.error(), QStringLiteral("kept"));
        // Each refresh makes exactly one listing request.
        EXPECT_EQ(ollama.tagsRequests().size(), 1u);
    }
}

TEST(WorkspaceModelList, SuccessClearsAnEarlierMessage)
{
    FakeOllamaServer ollama;
    ASSERT_TRUE(ollama.ok());
    WorkspaceModel workspace(ollama.baseURL());
    runSync(workspace.models());
    // A server with no models gives the no-model message.
    ASSERT_EQ(workspace.aiError(), noModelText);

    ollama.setModels({"qwen3:8b"});
    runSync(workspace.models());
    EXPECT_FALSE(workspace.aiError().has_value());
    EXPECT_EQ(workspace.selectedModel(), QStringLiteral("qwen3:8b"));
}

TEST(WorkspaceModelList, FailureKeepsThePreviousListAndSelection)
{
    FakeOllamaServer ollama;
    ASSERT_TRUE(ollama.ok());
    ollama.setModels({"llama3.2:3b", "qwen3:8b"});
    WorkspaceModel workspace(ollama.baseURL());
    runSync(workspace.models());
    workspace.setSelectedModel(QStringLiteral("qwen3:8b"));

    // A failing listing answer stands for a server that responds but cannot list its models.
    ollama.setTagsAnswer({500, R"({"error":"boom"})"});
    QSignalSpy modelsSpy(&workspace, &WorkspaceModel::aiModelsChanged);
    runSync(workspace.models());

    EXPECT_EQ(workspace.aiError(),
              QStringLiteral("Ollama unavailable: Cannot reach Ollama at 127.0.0.1:%1. Start Ollama first.")
                  .arg(ollama.baseURL().port()));
    EXPECT_EQ(workspace.aiModels(), (QStringList{"llama3.2:3b", "qwen3:8b"}));
    EXPECT_EQ(workspace.selectedModel(), QStringLiteral("qwen3:8b"));
    // No list-changed signal is emitted, because the old list stays.
    EXPECT_EQ(modelsSpy.count(), 0);
}

TEST(WorkspaceModelList, ServerNotRunningGivesTheTransportError)
{
    WorkspaceModel workspace(nobodyListening);
    workspace.setSelectedModel(QStringLiteral("qwen3:8b"));
    runSync(workspace.models());

    ASSERT_TRUE(workspace.aiError().has_value());
    EXPECT_TRUE(workspace.aiError()->startsWith(QStringLiteral("Ollama unavailable: ")))
        << workspace.aiError()->toStdString();
    // The message must carry a reason after the prefix, not the prefix alone.
    EXPECT_GT(workspace.aiError()->size(), QStringLiteral("Ollama unavailable: ").size());
    EXPECT_EQ(workspace.selectedModel(), QStringLiteral("qwen3:8b"));
}

TEST(WorkspaceModelList, OverlappingRefreshesApplyInTheOrderTheyEnd)
{
    FakeOllamaServer ollama;
    ASSERT_TRUE(ollama.ok());
    WorkspaceModel workspace(ollama.baseURL());

    Gate late;
    FakeOllamaServer::Answer slow;
    slow.body = R"({"models":[{"name":"slow:1b"}]})";
    // The first request's answer is held at this gate until it is opened.
    slow.gate = late.pass();
    ollama.setTagsAnswer(slow);
    auto first = workspace.models();
    // The first request has taken the slow answer before the script changes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.held() == 1; }, 30000));

    ollama.setModels({"fast:1b"});
    QStringList seen;
    QObject::connect(&workspace, &WorkspaceModel::aiModelsChanged, [&] { seen.append(workspace.aiModels()); });
    auto second = workspace.models();
    runSync(std::move(second));
    late.open();
    runSync(std::move(first));

    // Results apply in the order the requests end, not the order they began. The older request
    // ends last, so its list and first model win.
    EXPECT_EQ(seen, (QStringList{"fast:1b", "slow:1b"}));
    EXPECT_EQ(workspace.selectedModel(), QStringLiteral("slow:1b"));
}
