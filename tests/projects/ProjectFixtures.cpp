/*
 * Builds the shared test data for the project tests. reportWith fills every report field around a
 * given list of recommendations. analysedPage uses it to make a page as a full analysis leaves it:
 * ten findings, long texts, a schema review and one task per recommendation. richProject puts one
 * such page beside a bare page and adds an odd completed task and a combined review. The texts
 * carry quotes, markup, backslashes, non-ASCII and emoji, so the file writer and reader must
 * handle hard encodings, and the long repeated texts give a file of some size.
 */
#include "ProjectFixtures.h"

namespace larkspire::test {

LocalAIReport reportWith(const QStringList& recommendations)
{
    LocalAIReport report;
    report.businessUnderstanding = QStringLiteral("A bakery in Köln.");
    report.contentGaps = {QStringLiteral("No prices")};
    report.entityObservations = {QStringLiteral("Brand: “Acme”")};
    report.questions = {{QStringLiteral("Where?"), QStringLiteral("Köln"), QStringLiteral("footer")}};
    report.recommendations = recommendations;
    return report;
}

PageRecord analysedPage(const QString& url, int taskCount)
{
    PageRecord page;
    page.url = url;
    AuditResult audit;
    audit.url = url + QStringLiteral("/final");
    audit.date = Date{700000000.25};
    // Odd i gives passed and even i gives warning, so the audit holds five findings of each
    // severity.
    for (int i = 0; i < 10; ++i) {
        Finding finding;
        finding.severity = i % 2 ? Finding::Severity::passed : Finding::Severity::warning;
        finding.title = QStringLiteral("Finding %1").arg(i);
        // Each text is repeated several times so that the file carries long strings that need
        // escaping, not just short ones.
        finding.detail = QStringLiteral("Detail of the finding with <html> and \"quotes\" ").repeated(4);
        finding.recommendation = QStringLiteral("Do something about it.");
        finding.evidence = QStringLiteral("<link rel=\"canonical\" href=\"https://example.com/\">");
        audit.findings.append(finding);
    }
    page.audit = audit;
    QStringList recommendations;
    for (int i = 0; i < taskCount; ++i)
        recommendations << QStringLiteral("Recommendation number %1: add an FAQ section.").arg(i);
    page.aiReport = reportWith(recommendations);
    page.analysedAt = Date{700000100.5};
    page.analysedWith = QStringLiteral("llama3.1:8b");
    // The text is repeated 400 times, which makes the page text by far the largest field in the
    // file.
    page.sourceText = QStringLiteral("Fresh bread every morning — Grüße aus Köln. ").repeated(400);
    SchemaReview schema;
    schema.checkedAt = Date{700000200.75};
    schema.jsonLDBlocks = 2;
    schema.microdataCount = 1;
    schema.types = {QStringLiteral("LocalBusiness"), QStringLiteral("Organization")};
    schema.claims = QStringLiteral("name: Acme\naddress: Hauptstraße 1\n").repeated(100);
    schema.pageText = QStringLiteral("Visible text of the page. ").repeated(500);
    SchemaFinding finding;
    finding.level = SchemaFinding::Level::mismatch;
    finding.title = QStringLiteral("Opening hours differ");
    finding.detail = QStringLiteral("The markup says 8:00, the page says 9:00.");
    schema.findings = {finding};
    schema.comparedWithModel = QStringLiteral("llama3.1:8b");
    page.schemaReview = schema;
    // Each recommendation gets one task with the same text, and its lastSeen equals the analysis
    // date. The number of tasks therefore always equals taskCount.
    for (const auto& text : recommendations) {
        WorkItem item;
        item.text = text;
        item.lastSeen = Date{700000100.5};
        item.notes = QStringLiteral("Asked the client on Monday.");
        page.items.append(item);
    }
    return page;
}

WebsiteProject richProject(const QString& name)
{
    WebsiteProject project;
    project.name = name;
    project.createdAt = Date{699999999.123456};
    project.pages.append(analysedPage(QStringLiteral("https://example.com/a?x=1&y=\"2\"#top")));
    PageRecord bare;
    bare.url = QStringLiteral("https://example.com/b");
    project.pages.append(bare);
    WorkItem completed;
    completed.text = QStringLiteral("Line one\nline two \\ backslash \"quote\" 日本語 😀");
    completed.status = WorkItem::Status::completed;
    completed.completedAt = Date{700000300.0};
    // The notes are set to a null string, unlike the notes of the other tasks, so the round trip
    // also covers a null text.
    completed.notes = QString();
    completed.isCurrent = false;
    // A negative date checks that the sign and the fraction both survive writing and reading; the
    // round-trip test asserts -5.5 exactly.
    completed.lastSeen = Date{-5.5};
    project.pages[0].items.append(completed);
    CombinedReview combined;
    combined.report = reportWith({QStringLiteral("Link the pages together.")});
    // There are three ids in an order unlike that of the pages, and one of them is a fresh random
    // UUID that matches no page, while only two URLs follow. The file must keep each list as it is
    // given.
    combined.pageIDs = {project.pages[1].id, QUuid::createUuid(), project.pages[0].id};
    combined.pageURLs = {project.pages[0].url, project.pages[1].url};
    combined.analysedAt = Date{700000400.0};
    combined.model = QStringLiteral("qwen2.5");
    WorkItem task;
    task.text = QStringLiteral("Link the pages together.");
    // This task is dismissed, so the combined review also covers a status other than the default.
    task.status = WorkItem::Status::dismissed;
    combined.items = {task};
    project.combinedReview = combined;
    return project;
}

} // namespace larkspire::test
