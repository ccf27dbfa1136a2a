#include "Cli.h"

#include "audit/AuditEngine.h"
#include "core/Sync.h"

namespace larkspire::cli {
namespace {

int runAudit(const QStringList& arguments)
{
    const Args args(arguments, {});
    args.expectPositional(1);
    const AuditEngine engine;
    const AuditResult result = runSync(engine.run(args.positional(0, "URL")));
    printJson(result.toJson());
    return 0;
}

const CommandRegistration registration({
    QStringLiteral("audit"),
    QStringLiteral("audit URL"),
    QStringLiteral("Technical SEO audit of one page: status, content type, noindex, canonical, JSON-LD, title, "
                   "meta description, robots.txt and the default sitemap."),
    runAudit,
});

} // namespace
} // namespace larkspire::cli
