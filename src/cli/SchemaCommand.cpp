/*
 * Implements the schema command. It inspects a page's structured data and, when --model is given,
 * compares it with the page through a local model. The comparison's findings are appended to the
 * review before it is printed as JSON.
 */
#include "Cli.h"

#include "core/Error.h"
#include "core/Sync.h"
#include "schema/SchemaChecker.h"

#include <nlohmann/json.hpp>

namespace larkspire::cli {
namespace {

int runSchema(const Args& args)
{
    args.expectPositional(1);
    const QString address = args.positional(0, "URL");
    const QString model = args.value(QStringLiteral("model"));
    const SchemaChecker checker(ollamaAddress(args));

    // A failure here is not caught in this function: it reaches main, and nothing is printed to
    // standard output.
    SchemaReview review = runSync(checker.inspect(address));
    // Without a model, the detection alone is printed and no AI run is set up.
    if (model.isEmpty()) {
        printJson(review.toJson());
        return 0;
    }
    TerminalProgress line;
    AIRun run;
    run.onProgress = [&line](const GenerateProgress& progress) { line.show(progress.text()); };
    const InterruptCancels interrupt([&run] { run.cancel.cancel(); });
    try {
        const SchemaComparison comparison = runSync(checker.compare(review, model, run));
        line.clear();
        // The comparison's findings follow the detected ones, and the review records which model
        // compared it.
        review.findings.append(comparison.findings);
        review.comparedWithModel = model;
        review.modelRead = comparison.readNote;
    } catch (const Error& error) {
        line.clear();
        // The detection stands on its own: print it, then report the comparison's failure.
        printJson(review.toJson());
        printError(error.description());
        // Exit code 1 marks the failed comparison even though JSON was printed.
        return 1;
    }
    printJson(review.toJson());
    return 0;
}

const CommandRegistration registration({
    QStringLiteral("schema"),
    QStringLiteral("schema URL [--model M] [--ollama URL]"),
    QStringLiteral("Detect a page's JSON-LD, Microdata and RDFa; with --model, compare them with the visible text"),
    {{QStringLiteral("model"), QStringLiteral("M"),
      QStringLiteral("Compare the structured data with the visible text using this model.")},
     ollamaOption()},
    runSchema,
});

} // namespace
} // namespace larkspire::cli
