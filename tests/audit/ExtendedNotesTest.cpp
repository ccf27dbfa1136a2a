// Where the extended checks qualify a finding of the fixed audit, from the two records the audit of one page makes.
#include "audit/AuditEngine.h"
#include "audit/ExtendedChecker.h"
#include "audit/ExtendedNotes.h"

#include <gtest/gtest.h>

using namespace larkspire;

namespace {

// Each finding title of the fixed audit with the note the extended checks add to it, for one page.
QMap<QString, QString> notesFor(const QByteArray& html)
{
    HttpResponse page;
    page.isHttp = true;
    page.status = 200;
    page.headers = {{"Content-Type", "text/html"}};
    page.body = html;
    HttpResponse robots;
    robots.isHttp = true;
    robots.status = 404;
    ExtendedInputs in;
    in.requestedUrl = in.finalUrl = QUrl(QStringLiteral("https://example.com/a"));
    in.finalUrlText = QStringLiteral("https://example.com/a");
    in.page = &page;
    in.robots.response = robots;
    in.llms.error = QStringLiteral("not fetched");
    const ExtendedChecks extended = ExtendedChecker::check(in);
    QMap<QString, QString> notes;
    for (const Finding& finding : AuditEngine::pageFindings(page, in.finalUrlText)) {
        if (const auto note = extendedNotes::qualification(finding, extended))
            notes.insert(finding.title, *note);
    }
    return notes;
}

} // namespace

TEST(ExtendedNotes, QualifyTheFixedAuditWhereTheExtendedChecksKnowBetter)
{
    // The fixed audit finds the title, description and canonical in the head's text; a parser ends the head at the
    // iframe on line 2, and search engines read none of them.
    const QString ignored = QStringLiteral("Ignored by search engines: the head ends at line 2 — see Extended checks");
    EXPECT_EQ(
        notesFor("<html><head><meta charset=utf-8>\n<iframe src=/ad></iframe><title>T</title>"
                 "<meta name=\"description\" content=\"D\"><link rel=\"canonical\" href=\"https://example.com/a\">"
                 "</head><body></body></html>"),
        (QMap<QString, QString>{{QStringLiteral("Page title present"), ignored},
                                {QStringLiteral("Meta description present"), ignored},
                                {QStringLiteral("Canonical tag present"), ignored}}));

    // A noindex between </head> and <body> goes back into the head, where Google reads it; the audit reads the
    // head's text only.
    EXPECT_EQ(notesFor("<html><head><title>T</title></head><meta name=\"robots\" content=\"noindex\"><body></body>"),
              (QMap<QString, QString>{{QStringLiteral("No obvious noindex directive"),
                                       QStringLiteral("Search engines read a noindex on this page — see Extended "
                                                      "checks")}}));

    // A description that speaks of noindex is no directive.
    EXPECT_EQ(notesFor("<html><head><title>T</title><meta name=\"description\" content=\"How to noindex\"></head>"),
              (QMap<QString, QString>{{QStringLiteral("Noindex directive detected"),
                                       QStringLiteral("Google and Bing read no noindex for this page — see Extended "
                                                      "checks")}}));

    // Where both agree, nothing is added.
    EXPECT_TRUE(notesFor("<html><head><title>T</title><meta name=\"robots\" content=\"noindex\"></head>").isEmpty());
    EXPECT_TRUE(notesFor("<html><head><title>T</title><meta name=\"description\" content=\"D\"></head>").isEmpty());
}

TEST(ExtendedNotes, ProblemsFirstThenWarnings)
{
    ExtendedChecks checks;
    using V = ExtendedCheck::Verdict;
    for (const auto& [verdict, title] : {std::pair{V::warning, "a"},
                                         {V::pass, "b"},
                                         {V::problem, "c"},
                                         {V::information, "d"},
                                         {V::warning, "e"},
                                         {V::problem, "f"}})
        checks.checks.append({ExtendedChecks::groupFurther(), verdict, QLatin1String(title), QString(), QString()});
    QStringList titles;
    for (const ExtendedCheck& check : extendedNotes::needingAttention(checks))
        titles << check.title;
    EXPECT_EQ(titles, (QStringList{"c", "f", "a", "e"}));
}
