/*
 * Implements the review command. One page address and a model go to LocalAIEngine::analyse, which
 * runs synchronously with its progress on one terminal line and can be cancelled through an
 * interrupt. The result is printed as JSON: the report, the page text and, when there is one, the
 * model's read note.
 */
#include "Cli.h"

#include "ai/LocalAIEngine.h"
#include "core/Sync.h"

#include <nlohmann/json.hpp>

namespace larkspire::cli {
namespace {

int runReview(const Args& args)
{
    args.expectPositional(1);
    const QString address = args.positional(0, "URL");
    const QString model = args.required(QStringLiteral("model"));
    // An empty model name is a usage error.
    if (model.isEmpty())
        throw UsageError(QStringLiteral("Option --model needs a model name."));
    const LocalAIEngine engine(ollamaAddress(args));
    TerminalProgress line;
    AIRun run;
    run.onProgress = [&line](const GenerateProgress& progress) { line.show(progress.text()); };
    // The interrupt pulls the run's cancel token and stays armed until the function returns.
    const InterruptCancels interrupt([&run] { run.cancel.cancel(); });
    const AIAnalysisResult result = runSync(engine.analyse(address, model, run));
    line.clear();
    Json output = Json::object();
    output["report"] = result.report.toJson();
    output["sourceText"] = json::fromString(result.sourceText);
    // modelRead is left out of the output entirely when there is no note.
    if (result.readNote)
        output["modelRead"] = json::fromString(*result.readNote);
    printJson(output);
    return 0;
}

const CommandRegistration registration({
    QStringLiteral("review"),
    QStringLiteral("review URL --model MODEL [--ollama URL]"),
    QStringLiteral("Review the content of one page with a local model; prints the report and the page text."),
    {modelOption(QStringLiteral("MODEL")), ollamaOption()},
    runReview,
});

} // namespace
} // namespace larkspire::cli
