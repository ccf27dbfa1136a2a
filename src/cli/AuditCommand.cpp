/*
 * Registers the audit command, which prints the audit of one page address as a single JSON line.
 * With --extended it adds the extended checks to that same record.
 */
#include "Cli.h"

#include "audit/AuditEngine.h"
#include "core/Sync.h"

#include <nlohmann/json.hpp>

namespace larkspire::cli {
namespace {

int runAudit(const Args& args)
{
    args.expectPositional(1);
    const AuditEngine engine;
    // Without --extended only the base audit runs. Errors it throws pass to the caller, so both
    // paths that reach a print return 0.
    if (!args.has(QStringLiteral("extended"))) {
        const AuditResult result = runSync(engine.run(args.positional(0, "URL")));
        printJson(result.toJson());
        return 0;
    }
    const AuditEngine::ExtendedAudit result = runSync(engine.runExtended(args.positional(0, "URL")));
    Json record = result.audit.toJson();
    // The extended results are nested under an "extended" key of the base record, not printed as a
    // second line.
    record["extended"] = result.extended.toJson();
    printJson(record);
    return 0;
}

const CommandRegistration registration({
    QStringLiteral("audit"),
    QStringLiteral("audit URL [--extended]"),
    QStringLiteral("Technical SEO audit of one page: status, content type, noindex, canonical, JSON-LD, title, "
                   "meta description, robots.txt and the default sitemap; --extended adds the extended checks "
                   "(AI agents, indexing, head end, llms.txt and more)."),
    {{QStringLiteral("extended"),
      {},
      QStringLiteral("Add the extended checks (AI agents, indexing, head end, llms.txt and more).")}},
    runAudit,
});

} // namespace
} // namespace larkspire::cli
