/*
 * Prints, as a JSON array, the model names the Ollama server at the chosen address reports,
 * waiting for its answer; it takes no positional word and exits 0 once printed.
 */
#include "Cli.h"

#include "ai/LocalAIEngine.h"
#include "core/Sync.h"

#include <nlohmann/json.hpp>

namespace larkspire::cli {
namespace {

int runModels(const Args& args)
{
    args.expectPositional(0);
    const LocalAIEngine engine(ollamaAddress(args));
    printJson(json::fromStrings(runSync(engine.models())));
    return 0;
}

const CommandRegistration registration({
    QStringLiteral("models"),
    QStringLiteral("models [--ollama URL]"),
    QStringLiteral("List the models installed in the local Ollama server, in its order, as a JSON array."),
    {ollamaOption()},
    runModels,
});

} // namespace
} // namespace larkspire::cli
