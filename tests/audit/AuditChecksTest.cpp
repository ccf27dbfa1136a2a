// The checks of an audit from the received status, headers and bytes, without a network.
#include "audit/AuditEngine.h"
#include "core/Text.h"

#include <gtest/gtest.h>

using namespace larkspire;
using Severity = Finding::Severity;

namespace {

// Builds a response as if it had arrived over HTTP, so the checks run without a network. Its
// default header carries a charset, which the content-type check accepts. check always passes its
// own headers, so this default applies only where response is called directly.
HttpResponse response(const QByteArray& body, HeaderList headers = {{"Content-Type", "text/html; charset=utf-8"}},
                      int status = 200)
{
    HttpResponse r;
    r.isHttp = true;
    r.status = status;
    r.headers = std::move(headers);
    r.body = body;
    return r;
}

QList<Finding> check(const QByteArray& body, HeaderList headers = {{"Content-Type", "text/html"}}, int status = 200)
{
    return AuditEngine::pageFindings(response(body, std::move(headers), status),
                                     QStringLiteral("https://example.com/"));
}

// Returns the first finding with that title, or nullptr when none has it. The pointer refers into
// the list, so it is valid only while that list lives unchanged.
const Finding* byTitle(const QList<Finding>& findings, const QString& title)
{
    for (const auto& f : findings) {
        if (f.title == title)
            return &f;
    }
    return nullptr;
}

// Keeps the findings' order, so comparing whole lists also checks where each finding sits.
QStringList titles(const QList<Finding>& findings)
{
    QStringList list;
    for (const auto& f : findings)
        list << f.title;
    return list;
}

} // namespace

TEST(AuditChecks, TargetAddsHttpsAndRefusesWhatCannotBeAudited)
{
    // A bare host gets https prepended, and the query is kept exactly as typed.
    const auto page = AuditEngine::target(QStringLiteral("example.com/shop?a=1"));
    EXPECT_EQ(page.url.scheme(), QStringLiteral("https"));
    EXPECT_EQ(page.url.host(), QStringLiteral("example.com"));
    EXPECT_EQ(page.text, QStringLiteral("https://example.com/shop?a=1"));
    // Host case and an explicit port are kept in the text, not normalised.
    EXPECT_EQ(AuditEngine::target(QStringLiteral("http://Example.COM:8443/A")).text,
              QStringLiteral("http://Example.COM:8443/A"));

    for (const char* bad : {"ftp://example.com/", "HTTPS://example.com/", "Http://example.com/", "https://", "",
                            "https:///path", "https://:80/", " https://example.com/", "https://exa mple.com/",
                            "mailto://x", "https://example.com:99999/", "example.com/?next=https://other"}) {
        try {
            AuditEngine::target(QString::fromUtf8(bad));
            // Reached only when target returns, and it does not stop the loop. An exception of any
            // other type would escape and fail the test.
            ADD_FAILURE() << "accepted " << bad;
        } catch (const AuditEngine::AuditError& e) {
            EXPECT_EQ(e.kind(), AuditEngine::AuditError::Kind::invalidURL) << bad;
            // Every refusal carries the same kind and the same message, whatever the cause.
            EXPECT_EQ(e.description(), QStringLiteral("Enter a valid HTTP or HTTPS website URL."));
        }
    }
}

TEST(AuditChecks, SiteRootDropsPortPathAndUserInformation)
{
    const QUrl requested(QStringLiteral("https://example.com/"));
    // User information, port, path, query and fragment are all dropped, leaving scheme and host
    // with a root path.
    EXPECT_EQ(AuditEngine::siteRoot(QUrl(QStringLiteral("https://user:pw@shop.example.com:8443/a/b?q#f")), requested),
              QUrl(QStringLiteral("https://shop.example.com/")));
    // An IPv6 host keeps its brackets when the port is removed.
    EXPECT_EQ(AuditEngine::siteRoot(QUrl(QStringLiteral("http://[::1]:8080/x")), requested),
              QUrl(QStringLiteral("http://[::1]/")));
    // A URL with no host falls back to the requested address unchanged.
    EXPECT_EQ(AuditEngine::siteRoot(QUrl(QStringLiteral("/relative")), requested), requested);
}

TEST(AuditChecks, StatusAndContentType)
{
    const QByteArray page = "<head><title>T</title></head>";
    const auto ok = AuditEngine::pageFindings(response(page), QStringLiteral("https://example.com/final"));
    // Six findings, because text/html with a charset is an accepted type and adds no warning.
    ASSERT_EQ(ok.size(), 6);
    EXPECT_EQ(ok[0].severity, Severity::passed);
    EXPECT_EQ(ok[0].title, QStringLiteral("Page accessible"));
    EXPECT_EQ(ok[0].detail, QStringLiteral("The page returned HTTP 200."));
    // The evidence ends with the address passed to pageFindings.
    EXPECT_EQ(ok[0].evidence, QStringLiteral("HTTP 200: https://example.com/final"));

    // 199 and 300 sit just outside the 2xx range, and all four are critical. Together with 299
    // passing below, this makes the accepted range 200 to 299 inclusive.
    for (int status : {199, 300, 404, 500}) {
        const auto f = check(page, {{"Content-Type", "text/html"}}, status);
        EXPECT_EQ(f[0].severity, Severity::critical) << status;
        EXPECT_EQ(f[0].title, QStringLiteral("Unexpected HTTP response"));
        EXPECT_EQ(f[0].evidence, QStringLiteral("HTTP %1").arg(status));
        // A failed status does not stop the later checks.
        EXPECT_EQ(f.size(), 6) << "the other checks still run";
    }
    // No headers here, so a content-type warning is also added, but the status finding stays
    // first.
    EXPECT_EQ(check(page, {}, 299)[0].severity, Severity::passed);

    // These cases pin the type rule. Media-type parameters and the case of the header name and
    // value are ignored, and only text/html passes. The evidence is the lowercased value, or "No
    // Content-Type" when the header is absent.
    const struct
    {
        HeaderList headers;
        const char* evidence; // nullptr: no content-type finding
    } types[]{
        {{{"Content-Type", "text/html; charset=ISO-8859-1"}}, nullptr},
        {{{"content-type", "TEXT/HTML"}}, nullptr},
        {{{"Content-Type", "application/xhtml+xml"}}, "application/xhtml+xml"},
        {{{"Content-Type", "Application/JSON"}}, "application/json"},
        {{}, "No Content-Type"},
    };
    for (const auto& t : types) {
        const auto f = check(page, t.headers);
        const Finding* warning = byTitle(f, QStringLiteral("Unexpected content type"));
        if (!t.evidence) {
            EXPECT_FALSE(warning);
            continue;
        }
        ASSERT_TRUE(warning) << t.evidence;
        // The warning comes right after the status finding and shifts every later finding down by
        // one.
        EXPECT_EQ(f.indexOf(*warning), 1);
        EXPECT_EQ(warning->severity, Severity::warning);
        EXPECT_EQ(warning->evidence, QString::fromUtf8(t.evidence));
    }
}

TEST(AuditChecks, NoindexFromMetaTagsAndHeader)
{
    // Index 1 is the noindex finding only because check's default text/html adds no type warning.
    const auto noindex = [](const QList<Finding>& f) { return f[1]; };

    auto f = check("<head><meta name=\"robots\" content=\"index\"></head>");
    EXPECT_EQ(noindex(f).severity, Severity::passed);
    EXPECT_EQ(noindex(f).title, QStringLiteral("No obvious noindex directive"));
    EXPECT_EQ(noindex(f).evidence, QStringLiteral("Initial HTML and response headers checked"));

    // A tag matching both patterns is listed twice; the header value is one more element.
    f = check("<head><meta name=\"robots\" content=\"NoIndex\"></head>",
              {{"Content-Type", "text/html"}, {"X-Robots-Tag", "none"}});
    // The header value none also counts as a noindex directive, and matching ignores case, as
    // NoIndex and NOINDEX show.
    EXPECT_EQ(noindex(f).severity, Severity::critical);
    EXPECT_EQ(noindex(f).title, QStringLiteral("Noindex directive detected"));
    // Each matched tag is followed by a space and the header value comes last. With no header
    // value the evidence therefore ends in a space, as in the description case below.
    EXPECT_EQ(
        noindex(f).evidence,
        QStringLiteral("<meta name=\"robots\" content=\"NoIndex\"> <meta name=\"robots\" content=\"NoIndex\"> none"));

    f = check("<head></head>", {{"Content-Type", "text/html"}, {"X-Robots-Tag", "NOINDEX"}});
    EXPECT_EQ(noindex(f).severity, Severity::critical);
    // A header alone gives just its value, with no leading space.
    EXPECT_EQ(noindex(f).evidence, QStringLiteral("NOINDEX"));

    // Any meta content holding the word counts, a description included.
    f = check("<head><meta name=\"description\" content=\"Why we noindex pages\"></head>");
    EXPECT_EQ(noindex(f).severity, Severity::critical);
    EXPECT_EQ(noindex(f).evidence, QStringLiteral("<meta name=\"description\" content=\"Why we noindex pages\"> "));

    // Only the head is searched when there is one.
    f = check("<head></head><body><meta name=\"robots\" content=\"noindex\"></body>");
    EXPECT_EQ(noindex(f).severity, Severity::passed);

    // The evidence is clipped to 400 characters.
    f = check("<meta name=\"robots\" content=\"noindex" + QByteArray(1000, 'x') + "\">");
    // No head here, so the whole page is searched. The single tag is over 1,000 characters, and
    // its evidence is cut to exactly 400.
    EXPECT_EQ(noindex(f).evidence.size(), 400);
}

TEST(AuditChecks, CanonicalTitleAndDescription)
{
    // The title's surrounding newlines and spaces are trimmed. rel is matched in any case and with
    // either quote style, and of the three canonical tags only the first two appear in the
    // evidence.
    auto f
        = check("<head><title>\n  Home \n</title><link rel='canonical' href='/a'><link REL=\"Canonical\" href=\"/b\">"
                "<link rel='canonical' href='/c'><meta name='description' content='About us'></head>");
    ASSERT_EQ(titles(f),
              (QStringList{"Page accessible", "No obvious noindex directive", "Canonical tag present",
                           "No JSON-LD detected", "Page title present", "Meta description present"}));
    EXPECT_EQ(f[2].evidence, QStringLiteral("<link rel='canonical' href='/a'> <link REL=\"Canonical\" href=\"/b\">"));
    EXPECT_EQ(f[4].evidence, QStringLiteral("Home"));
    EXPECT_EQ(f[5].evidence, QStringLiteral("<meta name='description' content='About us'>"));

    // Unquoted attributes are not recognised; an empty title is missing.
    f = check("<head><title> \n </title><link rel=canonical href=/a><meta name=description content=x></head>");
    EXPECT_EQ(f[2].title, QStringLiteral("Canonical tag missing"));
    EXPECT_EQ(f[2].severity, Severity::warning);
    EXPECT_EQ(f[2].evidence, QStringLiteral("No matching link rel=canonical"));
    EXPECT_EQ(f[4].title, QStringLiteral("Missing HTML title"));
    EXPECT_EQ(f[4].evidence, QStringLiteral("<title> absent or empty"));
    EXPECT_EQ(f[5].title, QStringLiteral("Meta description missing"));
    EXPECT_EQ(f[5].evidence, QStringLiteral("No meta name=description"));

    // Without a head the whole page is searched; an empty head hides a title placed after it.
    f = check("<title>Shop</title><link rel=\"canonical\" href=\"/\">");
    EXPECT_EQ(f[2].title, QStringLiteral("Canonical tag present"));
    EXPECT_EQ(f[4].evidence, QStringLiteral("Shop"));
    f = check("<head></head><title>Shop</title>");
    EXPECT_EQ(f[4].title, QStringLiteral("Missing HTML title"));

    // Clips count user-perceived characters: 200 accented letters written with combining marks.
    f = check("<title>" + QString(QStringLiteral("e\u0301")).repeated(200).toUtf8() + "</title>");
    // Each e with a combining acute is two UTF-16 units but one character. So 200 pairs (400
    // units) clip to 180 pairs (360 units), and no pair is split.
    EXPECT_EQ(f[4].evidence, QString(QStringLiteral("e\u0301")).repeated(180));
}

TEST(AuditChecks, JsonLdBlocksAreCountedAndParsed)
{
    // Each case sets the fourth finding's title, severity, detail and evidence. A block counts
    // only with a quoted type attribute, and passing needs every block to parse. Scalars such as
    // 42 or a string are valid JSON, while an empty block and a trailing comma are not. In the
    // last case 513 nested arrays parse, and 100,000 opened but 99,999 closed do not.
    const struct
    {
        QByteArray scripts;
        const char* title;
        Severity severity;
        const char* detail;
        const char* evidence;
    } cases[]{
        {"", "No JSON-LD detected", Severity::warning, "The initial HTML contains no JSON-LD blocks.",
         "0 application/ld+json scripts"},
        {"<script type=\"application/ld+json\">{\"@type\":\"Organization\"}</script>"
         "<script type='application/ld+json'>{\"a\":1,}</script>",
         "JSON-LD syntax", Severity::warning, "Found 2 JSON-LD blocks; 1 parsed successfully.",
         "1/2 syntactically valid JSON blocks"},
        {"<script type=\"application/ld+json\"> 42 </script><script type=\"application/ld+json\">\"text\"</script>",
         "JSON-LD syntax", Severity::passed, "Found 2 JSON-LD blocks; 2 parsed successfully.",
         "2/2 syntactically valid JSON blocks"},
        {"<script type=\"application/ld+json\"></script>", "JSON-LD syntax", Severity::warning,
         "Found 1 JSON-LD blocks; 0 parsed successfully.", "0/1 syntactically valid JSON blocks"},
        {"<script type=application/ld+json>{}</script>", "No JSON-LD detected", Severity::warning,
         "The initial HTML contains no JSON-LD blocks.", "0 application/ld+json scripts"},
        // Valid at any depth, as the structured-data detection reads it; unclosed is invalid.
        {"<script type=\"application/ld+json\">" + QByteArray(513, '[') + QByteArray(513, ']')
             + "</script><script type=\"application/ld+json\">" + QByteArray(100000, '[') + QByteArray(99999, ']')
             + "</script>",
         "JSON-LD syntax", Severity::warning, "Found 2 JSON-LD blocks; 1 parsed successfully.",
         "1/2 syntactically valid JSON blocks"},
    };
    for (const auto& c : cases) {
        // JSON-LD is looked for in the whole page, the body included.
        const auto f = check("<head><title>t</title></head><body>" + c.scripts + "</body>");
        ASSERT_EQ(f.size(), 6);
        EXPECT_EQ(f[3].title, QString::fromUtf8(c.title)) << c.scripts.left(80).toStdString();
        EXPECT_EQ(f[3].severity, c.severity);
        EXPECT_EQ(f[3].detail, QString::fromUtf8(c.detail));
        EXPECT_EQ(f[3].evidence, QString::fromUtf8(c.evidence));
    }
}

TEST(AuditChecks, InvalidUtf8BecomesReplacementCharacters)
{
    // Each broken sequence becomes one replacement character: the lone C3, the two-byte E2 82
    // together, and the stray FF, three in all.
    const auto f = check("<title>caf\xC3 \xE2\x82 ok\xFF</title>");
    EXPECT_EQ(f[4].evidence, QStringLiteral("caf\uFFFD \uFFFD ok\uFFFD"));
}

TEST(AuditChecks, RobotsTxtMentionsOfAiAgents)
{
    const QString url = QStringLiteral("https://example.com/robots.txt");
    // The detail lists matched agents in lowercase and in a fixed order of its own, not the
    // file's: ClaudeBot, PerplexityBot, GPTBOT yield gptbot, claudebot, perplexitybot. One space
    // after the colon matches where none or two do not. A longer token, an extra word, a
    // commented-out line and a lone trailing carriage return all miss. Leading and trailing
    // whitespace, a # comment, CRLF or the end of the text do not prevent a match.
    const struct
    {
        QByteArray body;
        const char* agents;
    } cases[]{
        {"User-agent: GPTBot # OpenAI\nDisallow: /", "gptbot"},
        {"User-agent:GPTBot\n# User-agent: ClaudeBot\n#\n", "none of the selected AI user agents"},
        {"User-agent:  GPTBot\nUser-agent: GPTBot2\nuser-agent: gptbot extra\n", "none of the selected AI user agents"},
        {"User-agent: ClaudeBot\r\nUser-agent: PerplexityBot\r\n\r\nUSER-AGENT: GPTBOT\r\n",
         "gptbot, claudebot, perplexitybot"},
        {"\t User-agent: Google-Extended \t\nUser-agent: OAI-SearchBot#x\nUser-agent: ChatGPT-User",
         "oai-searchbot, chatgpt-user, google-extended"},
        {"User-agent: GPTBot\r", "none of the selected AI user agents"},
        {"", "none of the selected AI user agents"},
    };
    for (const auto& c : cases) {
        // With no headers at all the body is still read, and the severity is info in every case.
        const Finding f = AuditEngine::robotsFinding(response(c.body, {}), url);
        EXPECT_EQ(f.severity, Severity::info);
        EXPECT_EQ(f.title, QStringLiteral("Robots.txt retrieved"));
        EXPECT_EQ(f.detail, QStringLiteral("Found directives mentioning: %1.").arg(QString::fromUtf8(c.agents)))
            << c.body.toStdString();
        // For bodies this short the evidence is the whole body, line endings included.
        EXPECT_EQ(f.evidence, QString::fromUtf8(c.body));
    }

    // Only the first 250,000 bytes are read; the evidence is the first 700 characters.
    QByteArray big = QByteArray(249990, '\n') + "User-agent: GPTBot\n";
    // 249,990 newlines plus the 19-byte line come to 250,009 bytes. The cap keeps only the line's
    // first 10 bytes, "User-agent", so no agent is found, and the evidence is 700 newlines.
    const Finding cut = AuditEngine::robotsFinding(response(big, {}), url);
    EXPECT_EQ(cut.detail, QStringLiteral("Found directives mentioning: none of the selected AI user agents."));
    EXPECT_EQ(cut.evidence.size(), 700);

    // Any status outside the accepted range, a redirect included, gives this finding with the
    // address as evidence. The body naming GPTBot is not read.
    for (int status : {404, 301, 500}) {
        const Finding f = AuditEngine::robotsFinding(response("User-agent: GPTBot", {}, status), url);
        EXPECT_EQ(f.title, QStringLiteral("Robots.txt response"));
        EXPECT_EQ(f.detail, QStringLiteral("robots.txt returned HTTP %1.").arg(status));
        EXPECT_EQ(f.recommendation, QStringLiteral("Confirm whether this is expected."));
        EXPECT_EQ(f.evidence, url);
    }
    // A transport failure has its own finding, with the error text after a fixed prefix.
    const Finding failed = AuditEngine::robotsFailure(QStringLiteral("Connection refused"), url);
    EXPECT_EQ(failed.title, QStringLiteral("Robots.txt could not be fetched"));
    EXPECT_EQ(failed.detail, QStringLiteral("The request failed: Connection refused"));
}

// Bodies that make naive pattern searches take quadratic time give ordinary findings.
TEST(AuditChecks, HostileBodiesGiveOrdinaryFindings)
{
    // Each body repeats a half-open tag thousands of times. A tag whose closing angle comes only
    // at the very end still counts, as the links and metas show, while with no closing angle
    // anywhere nothing is recognised. A title inside the first closed head is found despite the
    // unclosed heads after it. Titles made of replacement characters still count as present.
    const struct
    {
        const char* name;
        QByteArray body;
        QStringList expected;
    } cases[]{
        {"unclosed titles",
         QByteArray("<title").repeated(20000),
         {"Page accessible", "No obvious noindex directive", "Canonical tag missing", "No JSON-LD detected",
          "Missing HTML title", "Meta description missing"}},
        {"unclosed heads",
         QByteArray("<head><title>x</title>") + QByteArray("<head ").repeated(20000),
         {"Page accessible", "No obvious noindex directive", "Canonical tag missing", "No JSON-LD detected",
          "Page title present", "Meta description missing"}},
        {"unclosed scripts",
         QByteArray("<script type='application/ld+json'>{").repeated(5000),
         {"Page accessible", "No obvious noindex directive", "Canonical tag missing", "No JSON-LD detected",
          "Missing HTML title", "Meta description missing"}},
        {"unclosed links",
         QByteArray("<link rel='canonical' ").repeated(20000) + ">",
         {"Page accessible", "No obvious noindex directive", "Canonical tag present", "No JSON-LD detected",
          "Missing HTML title", "Meta description missing"}},
        {"unclosed metas",
         QByteArray("<meta name='description' content='noindex ").repeated(10000) + "'>",
         {"Page accessible", "Noindex directive detected", "Canonical tag missing", "No JSON-LD detected",
          "Missing HTML title", "Meta description present"}},
        {"no closing angle",
         QByteArray("<meta name=\"robots\" <link rel=canonical <title <head ").repeated(5000),
         {"Page accessible", "No obvious noindex directive", "Canonical tag missing", "No JSON-LD detected",
          "Missing HTML title", "Meta description missing"}},
        {"deep JSON-LD",
         "<script type='application/ld+json'>" + QByteArray(200000, '[') + QByteArray(200000, ']') + "</script>",
         {"Page accessible", "No obvious noindex directive", "Canonical tag missing", "JSON-LD syntax",
          "Missing HTML title", "Meta description missing"}},
        {"invalid UTF-8",
         QByteArray("\xC0\xFF\xED\xA0\x80<title>\xF4\x90\x80\x80</title>").repeated(10000),
         {"Page accessible", "No obvious noindex directive", "Canonical tag missing", "No JSON-LD detected",
          "Page title present", "Meta description missing"}},
    };
    // Only the titles and their order are compared here; severities and evidence are not.
    for (const auto& c : cases)
        EXPECT_EQ(titles(check(c.body)), c.expected) << c.name;
}

// Evidence from long texts is clipped from a prefix; it must equal the clip of the whole text.
TEST(AuditChecks, LongEvidenceIsClippedByUserPerceivedCharacters)
{
    // A flag is two regional indicators forming one character, and the family is three people
    // joined by zero-width joiners, also one character.
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
    const QString family = QStringLiteral("\U0001F469\u200D\U0001F469\u200D\U0001F467");
    // The titles mix very long characters with multi-unit characters around the clip. A lone
    // indicator before the flags shifts every pair, and one letter carries 3,000 combining marks.
    // The 180th character is y with 600 marks, skin-tone modifiers follow plain letters, and CR LF
    // counts as one character.
    const QStringList titles{
        QString(QStringLiteral("e\u0301")).repeated(5000),
        flag.repeated(2000),
        QStringLiteral("\U0001F1E9") + flag.repeated(2000),
        QStringLiteral("a") + QString(3000, QChar(0x0301)) + QString(500, u'b'),
        family.repeated(1000),
        QStringLiteral("\U0001D400").repeated(3000),
        QString(179, u'x') + QStringLiteral("y") + QString(600, QChar(0x0301)) + QString(100, u'z'),
        QString(734, u'x') + QStringLiteral("\U0001F3FB").repeated(10),
        QString(735, u'x') + QStringLiteral("\r\n").repeated(10),
    };
    for (const QString& title : titles) {
        const auto f = check("<title>" + title.toUtf8() + "</title>");
        // The title is encoded to UTF-8 and decoded again by the checks, so surrogate pairs and
        // marks must survive that round trip for the comparison to hold.
        EXPECT_EQ(f[4].evidence, text::firstCharacters(title, 180)) << title.left(20).toStdString();
    }
}
