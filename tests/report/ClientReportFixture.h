/*
 * Builds one fully checked PageRecord so that the client-report tests can compare their output
 * with text they know in advance. auditFinding and the schemaFinding lambda both make each
 * finding's detail from its title, so a test can predict every line a report prints. fullPage
 * fills the audit, AI report, schema review and extended checks in turn, and all of them share
 * page.url. Each part gets its own Date value, spaced 100'000 apart, so the dates in a report can
 * be told apart.
 */
#pragma once

#include "projects/PageRecord.h"

// A page with every check saved, for the client-ready report's tests: each kind of finding once, an empty
// evidence here and there, a blocked and two allowed AI agents, and more recommendations than the summary shows.
namespace larkspire::test {

// detail is the title plus " detail", and recommendation is the title plus " fix", except that
// passed findings get an empty recommendation. For example, "Page is noindex" becomes "Page is
// noindex fix".
inline Finding auditFinding(Finding::Severity severity, const QString& title, const QString& evidence)
{
    Finding f;
    f.severity = severity;
    f.title = title;
    f.detail = title + QStringLiteral(" detail");
    f.recommendation = severity == Finding::Severity::passed ? QString() : title + QStringLiteral(" fix");
    f.evidence = evidence;
    return f;
}

inline PageRecord fullPage()
{
    PageRecord page;
    page.url = QStringLiteral("https://example.com/services/");
    // The four audit findings cover passed, info, warning and critical in that order. Only the
    // info and critical ones carry evidence.
    page.audit = AuditResult{
        page.url,
        Date{795'000'000},
        {auditFinding(Finding::Severity::passed, QStringLiteral("Title present"), QString()),
         auditFinding(Finding::Severity::info, QStringLiteral("Sitemap found"), QStringLiteral("/sitemap.xml")),
         auditFinding(Finding::Severity::warning, QStringLiteral("Meta description missing"), QString()),
         auditFinding(Finding::Severity::critical, QStringLiteral("Page is noindex"),
                      QStringLiteral("<meta name=\"robots\" content=\"noindex\">"))}};
    LocalAIReport review;
    review.businessUnderstanding = QStringLiteral("A plumbing business in Köln.");
    review.contentGaps = {QStringLiteral("No prices"), QStringLiteral("No service area")};
    review.entityObservations = {QStringLiteral("Acme is named twice")};
    // The two questions differ in their third field: it is empty in the first and filled in the
    // second.
    review.questions = {{QStringLiteral("Do they repair boilers?"), QStringLiteral("Yes."), QString()},
                        {QStringLiteral("Where?"), QStringLiteral("Köln."), QStringLiteral("Serving Köln")}};
    // The recommendations are numbered "Recommendation 1" to "Recommendation 7", so a test can see
    // which ones a section shows and in what order.
    for (int i = 1; i <= 7; ++i)
        review.recommendations << QStringLiteral("Recommendation %1").arg(i);
    page.aiReport = review;
    page.analysedAt = Date{795'100'000};
    page.analysedWith = QStringLiteral("qwen3:8b");
    SchemaReview schema;
    schema.checkedAt = Date{795'200'000};
    schema.jsonLDBlocks = 2;
    schema.types = {QStringLiteral("LocalBusiness"), QStringLiteral("Service")};
    // Builds schema findings the same way as auditFinding, but with a level and no recommendation.
    const auto schemaFinding = [](SchemaFinding::Level level, const QString& title, const QString& evidence) {
        SchemaFinding f;
        f.level = level;
        f.title = title;
        f.detail = title + QStringLiteral(" detail");
        f.evidence = evidence;
        return f;
    };
    // One finding each for the opportunity, unverified and mismatch levels. Only the mismatch one
    // has evidence.
    schema.findings = {
        schemaFinding(SchemaFinding::Level::opportunity, QStringLiteral("Add FAQ"), QString()),
        schemaFinding(SchemaFinding::Level::unverified, QStringLiteral("Opening hours"), QString()),
        schemaFinding(SchemaFinding::Level::mismatch, QStringLiteral("Telephone differs"), QStringLiteral("0221 555"))};
    schema.comparedWithModel = QStringLiteral("qwen3:8b");
    page.schemaReview = schema;
    ExtendedChecks extended;
    extended.url = page.url;
    extended.date = Date{795'300'000};
    // GPTBot differs from the other two entries: its fourth field is false, its count is 2 and its
    // rule text is "Disallow: /". The other two have true, 0 and "no rule for this path".
    extended.agents = {{QStringLiteral("GPTBot"), QStringLiteral("OpenAI"), QStringLiteral("model training"), false, 2,
                        QStringLiteral("Disallow: /")},
                       {QStringLiteral("ClaudeBot"), QStringLiteral("Anthropic"), QStringLiteral("model training"),
                        true, 0, QStringLiteral("no rule for this path")},
                       {QStringLiteral("ChatGPT-User"), QStringLiteral("OpenAI"),
                        QStringLiteral("user-triggered fetching"), true, 0, QStringLiteral("no rule for this path")}};
    extended.checks
        = {{ExtendedChecks::groupAIAccess(), ExtendedCheck::Verdict::pass, QStringLiteral("robots.txt"),
            QStringLiteral("robots.txt is valid."), QString()},
           {ExtendedChecks::groupCrawlability(), ExtendedCheck::Verdict::warning, QStringLiteral("Two canonicals"),
            QStringLiteral("The head has two canonical links."), QString()},
           {ExtendedChecks::groupCrawlability(), ExtendedCheck::Verdict::problem, QStringLiteral("Head end"),
            QStringLiteral("The head ends at line 3 with <iframe>."), QStringLiteral("line 3")}};
    page.extendedChecks = extended;
    return page;
}

} // namespace larkspire::test
