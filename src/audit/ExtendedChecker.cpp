/*
 * Builds the extended-checks record for one audited page. The AI agents table is parsed once from
 * embedded JSON, facts are gathered once from the audit's fetches, and a fixed sequence of check
 * functions reads those facts and appends findings to one shared list. The result carries the
 * final URL, the current date, each agent's robots.txt access, and the findings in check order.
 */
#include "audit/ExtendedChecker.h"

#include "audit/ExtendedFacts.h"

#include "audit/AiAgentsData.h"

#include <nlohmann/json.hpp>

namespace larkspire {

const QList<AIAgent>& ExtendedChecker::agents()
{
    // The lambda runs on the first call only, and every later call returns the same list. Invalid
    // JSON makes parse throw, and an entry without one of the three keys makes at() throw, both
    // during that first call.
    static const QList<AIAgent> table = [] {
        QList<AIAgent> list;
        const auto entries = nlohmann::json::parse(aiAgentsJson);
        for (const auto& entry : entries) {
            list.append({QString::fromStdString(entry.at("token").get<std::string>()),
                         QString::fromStdString(entry.at("operator").get<std::string>()),
                         QString::fromStdString(entry.at("purpose").get<std::string>())});
        }
        return list;
    }();
    return table;
}

ExtendedChecks ExtendedChecker::check(const ExtendedInputs& in)
{
    using namespace extended;
    // Every check, in the order the record lists them; each reads the facts gathered once.
    static constexpr Check checks[]{aiAgentsByPurpose,
                                    pageLevelAIDirectives,
                                    snippetControls,
                                    llmsTxt,
                                    headEnd,
                                    indexing,
                                    canonical,
                                    titleAndDescription,
                                    robotsTxtValidity,
                                    jsonLdWrappers,
                                    imageAltText,
                                    links,
                                    hreflang,
                                    documentLanguage,
                                    viewportCharsetAndSocial,
                                    httpStatus,
                                    https,
                                    redirects,
                                    timeToFirstByte,
                                    responseTime,
                                    htmlWeight};

    // With no page response, a default-constructed response is passed, so gatherFacts always
    // receives a reference and the checks still run.
    static const HttpResponse noPage;
    const ExtendedFacts facts = gatherFacts(in, in.page ? *in.page : noPage, agents());
    CheckList list;
    // Each check gets the same const facts and appends to list, so findings come out in the
    // array's order.
    for (const Check check : checks)
        check(facts, list);

    ExtendedChecks result;
    result.url = in.finalUrlText;
    // The date is taken after the checks have run.
    result.date = Date::now();
    result.agents = facts.agents;
    result.checks = std::move(list.checks);
    return result;
}

} // namespace larkspire
