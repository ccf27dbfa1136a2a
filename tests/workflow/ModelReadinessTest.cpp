#include "core/Sync.h"
#include "support/FakeOllamaServer.h"
#include "workflow/ModelReadiness.h"
#include "workflow/WorkspaceModel.h"

#include <gtest/gtest.h>

using namespace larkspire;
using larkspire::test::FakeOllamaServer;

namespace {

constexpr qint64 gib = 1024LL * 1024 * 1024;

// A loopback address where nothing listens: the refused connection of a server that is not running.
const QUrl nobodyListening(QStringLiteral("http://127.0.0.1:1"));

readiness::Model sized(const char* name, const char* parameterSize)
{
    return {ModelInfo{QString::fromUtf8(name), QString::fromUtf8(parameterSize), QString()}, std::nullopt};
}

} // namespace

// The system reports a little less than the installed memory: an 8 GB computer shows about 7.6 GiB,
// a 32 GB one about 31.3 GiB.
TEST(ModelReadiness, TheSuggestionFollowsTheComputersMemory)
{
    const std::pair<qint64, const char*> cases[] = {
        {qint64(7.6 * gib), "qwen3:4b"},   {qint64(11.4 * gib), "qwen3:4b"}, {qint64(11.6 * gib), "qwen3:8b"},
        {qint64(15.5 * gib), "qwen3:8b"},  {qint64(24.4 * gib), "qwen3:8b"}, {qint64(24.6 * gib), "qwen3:14b"},
        {qint64(31.3 * gib), "qwen3:14b"}, {128 * gib, "qwen3:14b"},         {0, "qwen3:8b"},
    };
    for (const auto& [memory, expected] : cases)
        EXPECT_EQ(readiness::suggestedModel(memory), QString::fromUtf8(expected)) << memory;
}

TEST(ModelReadiness, TheBestFitIsTheLargestModelOfTheSuggestedClass)
{
    const QList<readiness::Model> mixed{sized("qwen3:14b", "14.8B"), sized("gemma3:4b", "4.3B"),
                                        sized("qwen3:8b", "8.2B"), sized("nomic:tiny", "567M")};
    EXPECT_EQ(readiness::bestFit(mixed, 8 * gib), 1); // 4.3B, not the tiny one
    EXPECT_EQ(readiness::bestFit(mixed, 16 * gib), 2);
    EXPECT_EQ(readiness::bestFit(mixed, 32 * gib), 0);
    // Nothing small enough: the smallest; no sizes at all: the first; nothing installed: none.
    EXPECT_EQ(readiness::bestFit({sized("big:70b", "70.6B"), sized("mid:32b", "32.8B")}, 8 * gib), 1);
    EXPECT_EQ(readiness::bestFit({sized("a", ""), sized("b", "many")}, 16 * gib), 0);
    EXPECT_EQ(readiness::bestFit({}, 16 * gib), -1);

    const std::pair<const char*, std::optional<double>> sizes[] = {
        {"8.2B", 8.2},       {"567M", 0.567},       {" 14b ", 14.0},        {"", std::nullopt},
        {"B", std::nullopt}, {"-3B", std::nullopt}, {"nanB", std::nullopt}, {"8.2 GB", std::nullopt},
    };
    for (const auto& [text, expected] : sizes)
        EXPECT_EQ(readiness::billionsOfParameters(QString::fromUtf8(text)), expected) << text;
}

// The three states the window and the doctor tell apart, against the stand-in for Ollama.
TEST(ModelReadiness, TheWorkspaceTellsNoServerNoModelAndInstalledApart)
{
    FakeOllamaServer ollama;
    ASSERT_TRUE(ollama.ok());

    WorkspaceModel none(nobodyListening);
    EXPECT_EQ(none.readiness(), std::nullopt); // nothing known before the first look
    runSync(none.models());
    EXPECT_EQ(none.readiness(), readiness::State::noServer);
    EXPECT_TRUE(none.aiError().value_or(QString()).startsWith(QStringLiteral("Ollama unavailable: ")));

    // A server whose only model cannot write text is as good as an empty one.
    ollama.setModels({"nomic-embed-text:latest"});
    ollama.setModelFacts("nomic-embed-text:latest", {.capabilities = {"embedding"}, .parameterSize = "137M"});
    WorkspaceModel empty(ollama.baseURL());
    runSync(empty.models());
    EXPECT_EQ(empty.readiness(), readiness::State::noModel);
    EXPECT_TRUE(empty.aiModels().isEmpty());
    EXPECT_EQ(empty.bestFitModel(), QString());

    ollama.setModels({"qwen3:14b", "qwen3:8b", "llama3.2:3b"});
    ollama.setModelFacts("qwen3:14b", {.contextLength = 40960, .parameterSize = "14.8B", .quantisation = "Q4_K_M"});
    ollama.setModelFacts("llama3.2:3b", {.contextLength = 131072, .parameterSize = "3.2B", .quantisation = "Q4_K_M"});
    WorkspaceModel installed(ollama.baseURL());
    installed.setMemoryBytes(16 * gib);
    runSync(installed.models());
    EXPECT_EQ(installed.readiness(), readiness::State::ready);
    EXPECT_EQ(installed.aiError(), std::nullopt);
    EXPECT_EQ(installed.selectedModel(), QStringLiteral("qwen3:14b")); // the first listed, as always
    EXPECT_EQ(installed.bestFitModel(), QStringLiteral("qwen3:8b"));
    EXPECT_EQ(installed.modelDetail(QStringLiteral("llama3.2:3b")),
              QStringLiteral("3.2B, Q4_K_M, 131,072-token context"));
}

TEST(ModelReadiness, TheCheckAsksTheVersionOnlyOfARunningServer)
{
    FakeOllamaServer ollama;
    ASSERT_TRUE(ollama.ok());
    ollama.setModels({"qwen3:8b"});
    const readiness::Check running = runSync(readiness::check(ollama.baseURL(), true));
    EXPECT_EQ(running.state, readiness::State::ready);
    EXPECT_EQ(running.version, QStringLiteral("0.9.6"));
    ASSERT_EQ(running.models.size(), 1);
    EXPECT_EQ(running.models[0].contextLength, 40960);

    // A server too old to tell its version is still a working server.
    ollama.setVersion("");
    EXPECT_EQ(runSync(readiness::check(ollama.baseURL(), true)).version, std::nullopt);

    // A listing the server refuses: not usable, with the reason.
    ollama.setTagsAnswer({.status = 500, .body = R"({"error":"out of memory"})"});
    const readiness::Check broken = runSync(readiness::check(ollama.baseURL(), true));
    EXPECT_EQ(broken.state, readiness::State::noServer);
    EXPECT_FALSE(broken.problem.isEmpty());
    EXPECT_EQ(broken.version, std::nullopt);

    const readiness::Check stopped = runSync(readiness::check(nobodyListening, true));
    EXPECT_EQ(stopped.state, readiness::State::noServer);
    EXPECT_TRUE(stopped.models.isEmpty());
}
