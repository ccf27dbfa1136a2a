// The extended checks from received bytes: AI agents, head end, indexing, canonical, metadata and page checks.
#include "audit/ExtendedChecker.h"
#include "audit/ExtendedFacts.h"
#include "projects/PageRecord.h"
#include "core/JsonReader.h"
#include "core/JsonWriter.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace larkspire;
using Verdict = ExtendedCheck::Verdict;

namespace {

// Builds an HTTP response that defaults to status 200 with an HTML UTF-8 Content-Type. A caller
// that passes its own headers replaces this list, which is why several tests append Content-Type
// again themselves.
HttpResponse response(const QByteArray& body, int status = 200,
                      HeaderList headers = {{"Content-Type", "text/html; charset=utf-8"}})
{
    HttpResponse r;
    r.isHttp = true;
    r.status = status;
    r.headers = std::move(headers);
    r.body = body;
    return r;
}

// Holds the inputs for one checker run with defaults that tests change field by field before
// calling it. The defaults are a 404 robots.txt, a 404 llms.txt, no redirects, and a first-byte
// time of -1, which is passed through unchanged.
struct PageRun
{
    HttpResponse page;
    std::optional<HttpResponse> robots = response("", 404);
    // When set, robots gets an error text instead of a response, which covers the path where no
    // robots.txt answer arrived at all.
    bool robotsUnreachable = false;
    std::optional<HttpResponse> llms = std::nullopt;
    QString url = QStringLiteral("https://example.com/shop/spade");
    int redirects = 0;
    qint64 firstByte = -1;

    // The requested and final URL are the same and the response time is fixed at 12 ms, so only
    // the fields a test sets change the verdicts. in.page points into this object, which only has
    // to stay alive for the duration of the check call below.
    ExtendedChecks operator()() const
    {
        ExtendedInputs in;
        in.requestedUrl = QUrl(url);
        in.finalUrl = QUrl(url);
        in.finalUrlText = url;
        in.page = &page;
        in.responseMilliseconds = 12;
        in.redirects = redirects;
        in.firstByteMilliseconds = firstByte;
        // Exactly one of response or error is filled for robots, matching the two ways a fetch can
        // end.
        if (!robotsUnreachable)
            in.robots.response = robots;
        else
            in.robots.error = QStringLiteral("Could not connect to the server.");
        // An unset llms field falls back to a 404, so tests that ignore llms.txt still get a
        // complete input.
        in.llms.response = llms ? llms : std::optional(response("", 404));
        return ExtendedChecker::check(in);
    }
};

// Looks up a check by its exact title. A missing title records a test failure but returns a static
// placeholder, so the caller can keep reading fields instead of crashing on a bad reference.
const ExtendedCheck& find(const ExtendedChecks& checks, const QString& title)
{
    for (const auto& c : checks.checks) {
        if (c.title == title)
            return c;
    }
    static const ExtendedCheck none{QString(), Verdict::information, QStringLiteral("(missing)"), QString(), QString()};
    ADD_FAILURE() << "no check " << title.toStdString();
    return none;
}

// Looks up an agent by exact, case-sensitive token, with the same failure-but-continue fallback as
// find.
const AgentAccess& agent(const ExtendedChecks& checks, const QString& token)
{
    for (const auto& a : checks.agents) {
        if (a.token == token)
            return a;
    }
    static const AgentAccess none;
    ADD_FAILURE() << "no agent " << token.toStdString();
    return none;
}

// A baseline page with a charset, title and description inside a properly closed head, so tests
// that use it isolate the one thing they change.
const QByteArray plainPage
    = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Spade</title>"
      "<meta name=\"description\" content=\"A forged spade.\"></head><body><p>Hi</p></body></html>";

} // namespace

// The facts are gathered once; each check is a function over them and can run alone.
TEST(ExtendedChecks, EachCheckRunsAloneOverTheFacts)
{
    // The robots meta comes after </head>, and robots.txt disallows /a for Googlebot only, so both
    // the page-level and the robots.txt reasons for not being indexed appear.
    const HttpResponse page = response("<html><head><title>T</title></head><meta name=robots content=noindex>");
    ExtendedInputs in;
    in.requestedUrl = in.finalUrl = QUrl(QStringLiteral("https://example.com/a"));
    in.page = &page;
    in.robots.response = response("User-agent: Googlebot\nDisallow: /a\n");
    // gatherFacts parses the page and robots.txt once. indexing then reads only those facts and
    // adds its single check to the list, without running the other checks.
    const extended::ExtendedFacts facts = extended::gatherFacts(in, page, ExtendedChecker::agents());
    EXPECT_FALSE(facts.googlebot.allowed);
    EXPECT_EQ(facts.directives.size(), 1);
    extended::CheckList list;
    extended::indexing(facts, list);
    ASSERT_EQ(list.checks.size(), 1);
    EXPECT_EQ(list.checks[0].title, QStringLiteral("Indexing"));
    EXPECT_TRUE(list.checks[0].detail.contains(QLatin1String("noindex keeps every search engine")));
    EXPECT_TRUE(list.checks[0].detail.contains(QLatin1String("line 2: Disallow: /a")));
}

TEST(ExtendedChecks, AgentsTableCoversTheMajorOperators)
{
    const auto& agents = ExtendedChecker::agents();
    // Tokens are compared in lower case, so two entries that differ only in case count as
    // duplicates. Each purpose must be one of the three listed strings.
    EXPECT_GE(agents.size(), 30);
    QSet<QString> tokens;
    for (const AIAgent& a : agents) {
        EXPECT_FALSE(a.operatorName.isEmpty()) << a.token.toStdString();
        EXPECT_TRUE(
            QStringList({"model training", "AI search and retrieval", "user-triggered fetching"}).contains(a.purpose))
            << a.token.toStdString();
        EXPECT_FALSE(tokens.contains(a.token.toLower())) << "duplicate " << a.token.toStdString();
        tokens.insert(a.token.toLower());
    }
    // These operators must be in the table, matched on the lower-cased token.
    for (const char* token : {"gptbot", "oai-searchbot", "chatgpt-user", "claudebot", "google-extended",
                              "perplexitybot", "ccbot", "applebot-extended", "meta-externalagent", "bytespider"})
        EXPECT_TRUE(tokens.contains(QLatin1String(token))) << token;
}

TEST(ExtendedChecks, AgentAccessFollowsRobotsTxtAndItsStatus)
{
    PageRun run{response(plainPage)};
    run.robots = response("User-agent: *\nDisallow: /\n\nUser-agent: OAI-SearchBot\nAllow: /shop/\n", 200);
    ExtendedChecks checks = run();
    ASSERT_EQ(checks.agents.size(), ExtendedChecker::agents().size());
    EXPECT_FALSE(agent(checks, "GPTBot").allowed);
    EXPECT_EQ(agent(checks, "GPTBot").line, 2);
    EXPECT_EQ(agent(checks, "GPTBot").rule, QStringLiteral("Disallow: /"));
    EXPECT_TRUE(agent(checks, "OAI-SearchBot").allowed);
    EXPECT_EQ(agent(checks, "OAI-SearchBot").line, 5);
    EXPECT_EQ(agent(checks, "GPTBot").operatorName, QStringLiteral("OpenAI"));
    EXPECT_TRUE(find(checks, "AI agents by purpose").evidence.contains(QLatin1String("GPTBot")));
    // Googlebot falls under the star group too: the page cannot be crawled.
    EXPECT_EQ(find(checks, "Indexing").verdict, Verdict::problem);

    // A 5xx robots.txt is treated as blocking every agent, and the rule text names the status
    // instead of a robots.txt line.
    run.robots = response("busy", 503);
    checks = run();
    EXPECT_FALSE(agent(checks, "ClaudeBot").allowed);
    EXPECT_TRUE(agent(checks, "ClaudeBot").rule.contains(QLatin1String("HTTP 503")));
    EXPECT_EQ(find(checks, "robots.txt validity").verdict, Verdict::problem);

    // A robots.txt that cannot be fetched at all blocks agents as a 503 does.
    run.robotsUnreachable = true;
    EXPECT_FALSE(agent(run(), "ClaudeBot").allowed);

    run.robotsUnreachable = false;
    // A 404 robots.txt is treated as having no rules even when its body holds a Disallow, so
    // everything is allowed and indexing passes.
    run.robots = response("User-agent: *\nDisallow: /\n", 404);
    checks = run();
    EXPECT_TRUE(agent(checks, "ClaudeBot").allowed);
    EXPECT_EQ(find(checks, "Indexing").verdict, Verdict::pass);
}

TEST(ExtendedChecks, ASiteThatNamesEveryAgentBlocksEveryAgent)
{
    // A star group allows everything, then one group lists every agent token on consecutive
    // User-agent lines above a single Disallow. The test expects that Disallow to apply to all of
    // them, so the summary must start with "0 of N AI agents".
    QByteArray robots = "User-agent: *\nAllow: /\n\n";
    for (const AIAgent& a : ExtendedChecker::agents())
        robots += "User-agent: " + a.token.toUtf8() + "\n";
    robots += "Disallow: /\n";
    PageRun run{response(plainPage)};
    run.robots = response(robots);
    const ExtendedChecks checks = run();
    EXPECT_TRUE(find(checks, "AI agents by purpose")
                    .detail.startsWith(QStringLiteral("0 of %1 AI agents").arg(checks.agents.size())))
        << find(checks, "AI agents by purpose").detail.toStdString();
}

TEST(ExtendedChecks, HeadEndsWhereAnHtmlParserEndsIt)
{
    const QByteArray early
        = "<html><head><meta charset=utf-8>\n<iframe src=\"/ad\"></iframe>\n<title>Late</title>"
          "<meta name=\"description\" content=\"Late\"><link rel=\"canonical\" href=\"https://example.com/x\">"
          "</head><body></body></html>";
    const ExtendedCheck head = find(PageRun{response(early)}(), "Head end");
    EXPECT_EQ(head.verdict, Verdict::problem);
    EXPECT_TRUE(head.detail.contains(QLatin1String("line 2 with <iframe>"))) << head.detail.toStdString();
    EXPECT_TRUE(head.evidence.contains(QLatin1String("title"))) << head.evidence.toStdString();
    EXPECT_TRUE(head.evidence.contains(QLatin1String("meta description")));
    EXPECT_TRUE(head.evidence.contains(QLatin1String("canonical")));

    // Scripts, styles, comments and noscript belong in a head; a '<' inside a script is not a tag.
    const QByteArray fine
        = "<html><head><!-- <div> --><script>if (a<b) document.write('<p>')</script><style>p{}</style>"
          "<noscript><img src=x></noscript><title>T</title></head><body><div></div></body></html>";
    EXPECT_EQ(find(PageRun{response(fine)}(), "Head end").verdict, Verdict::pass);

    // Stray text ends the head too.
    const QByteArray text = "<html><head>oops<title>T</title></head>";
    EXPECT_EQ(find(PageRun{response(text)}(), "Head end").verdict, Verdict::problem);
}

// Each case is one rule of HTML parsing that decides what lies in the head: the head-end verdict, then whether the
// title, description and canonical are read (the "Title and description" and "Canonical" verdicts).
TEST(ExtendedChecks, PlacesMetadataAsAParserDoes)
{
    const QByteArray meta = "<title>T</title><meta name=\"description\" content=\"D\">"
                            "<link rel=\"canonical\" href=\"https://example.com/shop/spade\">";
    // Each case gives a page, the expected Head end verdict and the expected Title and description
    // verdict. The cases cover a skipped byte-order mark, titles inside svg and math in the body
    // being ignored, inert template contents, head elements between </head> and <body> being
    // placed back into the head, "<!-->" closing at once, and a quoted '>' in an end tag's
    // attribute. They also cover a noscript after </head> opening the body (problem and warning)
    // and an svg in the head ending it before all metadata (problem and problem).
    const struct
    {
        const char* name;
        QByteArray page;
        Verdict headEnd;
        Verdict metadata;
    } cases[]{
        {"byte order mark", "\xEF\xBB\xBF<!doctype html><html><head>" + meta + "</head><body>x</body></html>",
         Verdict::pass, Verdict::pass},
        {"svg title in the body",
         "<html><head>" + meta
             + "</head><body><svg><title>Icon</title><link href=x/>"
               "</svg><math><title>m</title></math><p>Text</p></body></html>",
         Verdict::pass, Verdict::pass},
        {"template in the head",
         "<html><head><template><div>inert</div><title>No</title></template>" + meta + "</head><body></body></html>",
         Verdict::pass, Verdict::pass},
        {"head elements between </head> and <body>",
         "<html><head><title>T</title></head>\n<meta name=\"description\" "
         "content=\"D\"><link rel=\"canonical\" href=\"https://example.com/shop/spade\"><body></body></html>",
         Verdict::pass, Verdict::pass},
        {"empty comment does not swallow the head", "<html><head><!-->" + meta + "<!-- --></head></html>",
         Verdict::pass, Verdict::pass},
        {"an end tag's quoted '>'",
         "<html><head><title>T</title></title x=\">\"><meta name=\"description\" "
         "content=\"D\"><link rel=\"canonical\" href=\"https://example.com/shop/spade\"></head></html>",
         Verdict::pass, Verdict::pass},
        {"noscript between </head> and <body> opens the body",
         "<html><head><title>T</title></head><noscript>"
         "</noscript><meta name=\"description\" content=\"D\"></head><body></body></html>",
         Verdict::problem, Verdict::warning},
        {"svg in the head ends it", "<html><head><svg></svg>" + meta + "</head></html>", Verdict::problem,
         Verdict::problem},
    };
    for (const auto& c : cases) {
        const ExtendedChecks checks = PageRun{response(c.page)}();
        EXPECT_EQ(find(checks, "Head end").verdict, c.headEnd)
            << c.name << ": " << find(checks, "Head end").detail.toStdString();
        EXPECT_EQ(find(checks, "Title and description").verdict, c.metadata)
            << c.name << ": " << find(checks, "Title and description").detail.toStdString();
    }
    // Google reads a noindex that the parser puts back into the head.
    const ExtendedChecks late = PageRun{response("<html><head><title>T</title></head><meta name=\"robots\" "
                                                 "content=\"noindex\"><body></body></html>")}();
    EXPECT_EQ(find(late, "Indexing").verdict, Verdict::problem) << find(late, "Indexing").detail.toStdString();
    EXPECT_EQ(find(late, "Head end").verdict, Verdict::pass);
}

TEST(ExtendedChecks, IndexingAsSearchEnginesReadIt)
{
    // The expected verdicts cover these cases. "none" counts as noindex. A past unavailable_after
    // is a problem and a future one passes. Unquoted attributes and a googlebot-named meta are
    // read. X-Robots-Tag scoped to otherbot passes, while one scoped to bingbot is a problem.
    // Several X-Robots-Tag headers are combined. The word noindex inside a description is ignored.
    const struct
    {
        const char* name;
        QByteArray head;
        HeaderList headers;
        Verdict verdict;
    } cases[]{
        {"none", "<meta name=\"robots\" content=\"none\">", {}, Verdict::problem},
        {"past unavailable_after",
         "<meta name=\"robots\" content=\"unavailable_after: 2020-01-01\">",
         {},
         Verdict::problem},
        {"future unavailable_after",
         "<meta name=\"robots\" content=\"unavailable_after: 2999-01-01\">",
         {},
         Verdict::pass},
        {"unquoted", "<meta name=robots content=noindex>", {}, Verdict::problem},
        {"googlebot only", "<meta name=\"googlebot\" content=\"noindex\">", {}, Verdict::problem},
        {"header for another bot", "", {{"X-Robots-Tag", "otherbot: noindex"}}, Verdict::pass},
        {"header for everyone", "", {{"X-Robots-Tag", "noarchive"}, {"X-Robots-Tag", "noindex"}}, Verdict::problem},
        {"header for bingbot", "", {{"X-Robots-Tag", "bingbot: noindex, nofollow"}}, Verdict::problem},
        {"unavailable_after header",
         "",
         {{"X-Robots-Tag", "unavailable_after: 25 Jun 2010 15:00:00 PST"}},
         Verdict::problem},
        {"word in description", "<meta name=\"description\" content=\"How to noindex a page\">", {}, Verdict::pass},
    };
    for (const auto& c : cases) {
        HeaderList headers = c.headers;
        // The case headers replace the helper's default list, so Content-Type has to be added back
        // here.
        headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "text/html"));
        const ExtendedCheck indexing = find(
            PageRun{response("<html><head>" + c.head + "<title>T</title></head></html>", 200, headers)}(), "Indexing");
        EXPECT_EQ(indexing.verdict, c.verdict) << c.name << ": " << indexing.detail.toStdString();
    }
    // A header scoped to an unknown bot passes, and the detail names that bot as the only one it
    // covers.
    const ExtendedCheck scoped
        = find(PageRun{response("<title>T</title>", 200, {{"X-Robots-Tag", "otherbot: noindex"}})}(), "Indexing");
    EXPECT_TRUE(scoped.detail.contains(QLatin1String("otherbot only"))) << scoped.detail.toStdString();
    // The detail explains that a directive word found in ordinary content is not a robots
    // directive.
    const ExtendedCheck word
        = find(PageRun{response("<meta name=\"description\" content=\"noindex me\">")}(), "Indexing");
    EXPECT_TRUE(word.detail.contains(QLatin1String("not a robots directive"))) << word.detail.toStdString();
}

TEST(ExtendedChecks, CanonicalTargetsAndConflicts)
{
    const struct
    {
        const char* name;
        QByteArray head;
        HeaderList headers;
        int status;
        Verdict verdict;
        const char* detailPart;
    } cases[]{
        {"self",
         "<link rel=\"canonical\" href=\"https://example.com/shop/spade\">",
         {},
         200,
         Verdict::pass,
         "Resolved target: https://example.com/shop/spade"},
        {"two different",
         "<link rel=canonical href=\"https://example.com/a\"><link rel=canonical href=\"https://example.com/b\">",
         {},
         200,
         Verdict::problem,
         "2 different canonicals"},
        {"relative", "<link rel=\"canonical\" href=\"spade\">", {}, 200, Verdict::warning, "is relative"},
        {"protocol-relative",
         "<link rel=\"canonical\" href=\"//example.com/shop/spade\">",
         {},
         200,
         Verdict::warning,
         "protocol-relative"},
        {"site root", "<link rel=\"canonical\" href=\"https://example.com/\">", {}, 200, Verdict::warning, "site root"},
        {"header only",
         "",
         {{"Link", "<https://example.com/shop/spade>; rel=\"canonical\""}},
         200,
         Verdict::pass,
         "Resolved target: https://example.com/shop/spade"},
        {"header among other link-values",
         "",
         {{"Link", "</style.css>; rel=preload; as=\"style, font\", <https://example.com/shop/spade>; rel=canonical"}},
         200,
         Verdict::pass,
         "Resolved target: https://example.com/shop/spade"},
        {"another host",
         "<link rel=\"canonical\" href=\"https://example.org/shop/spade\">",
         {},
         200,
         Verdict::information,
         "another host (example.org)"},
        {"header disagrees",
         "<link rel=\"canonical\" href=\"https://example.com/shop/spade\">",
         {{"Link", "<https://example.com/other>; rel=canonical"}},
         200,
         Verdict::problem,
         "disagrees"},
        {"non-200 page",
         "<link rel=\"canonical\" href=\"https://example.com/shop/spade\">",
         {},
         404,
         Verdict::warning,
         "HTTP 404"},
    };
    // The canonical may come from a link tag, a Link header or both. The header case with
    // as="style, font" needs the parser to keep the quoted comma inside one link-value instead of
    // splitting there.
    for (const auto& c : cases) {
        HeaderList headers = c.headers;
        headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "text/html"));
        const ExtendedCheck canonical
            = find(PageRun{response("<html><head><title>T</title>" + c.head + "</head></html>", c.status, headers)}(),
                   "Canonical");
        EXPECT_EQ(canonical.verdict, c.verdict) << c.name << ": " << canonical.detail.toStdString();
        EXPECT_TRUE(canonical.detail.contains(QLatin1String(c.detailPart)))
            << c.name << ": " << canonical.detail.toStdString();
    }
}

TEST(ExtendedChecks, EmptyMetadataAndWrappedJsonLd)
{
    // A title and description holding only spaces count as empty. Of the three JSON-LD scripts,
    // one is plain, one is wrapped in a CDATA marker and one in an HTML comment, which gives the
    // evidence "1 parse, 2 wrapped, 0 invalid".
    const QByteArray page = "<html><head><title> </title><meta name=\"description\" content=\"  \">"
                            "<script type=\"application/ld+json\">//<![CDATA[\n{\"@type\":\"Thing\"}\n//]]></script>"
                            "<script type=\"application/ld+json\"><!-- {\"@type\":\"Thing\"} --></script>"
                            "<script type=\"application/ld+json\">{\"@type\":\"Thing\"}</script></head></html>";
    const ExtendedChecks checks = PageRun{response(page)}();
    const ExtendedCheck meta = find(checks, "Title and description");
    EXPECT_EQ(meta.verdict, Verdict::problem);
    EXPECT_TRUE(meta.detail.contains(QLatin1String("title is empty")));
    EXPECT_TRUE(meta.detail.contains(QLatin1String("meta description is empty")));
    const ExtendedCheck jsonLd = find(checks, "JSON-LD wrappers");
    EXPECT_EQ(jsonLd.verdict, Verdict::warning);
    EXPECT_EQ(jsonLd.evidence, QStringLiteral("1 parse, 2 wrapped, 0 invalid"));
    EXPECT_TRUE(jsonLd.detail.contains(QLatin1String("CDATA or HTML comment"))) << jsonLd.detail.toStdString();
}

TEST(ExtendedChecks, PageLevelSeoChecks)
{
    // Only /b.jpg lacks an alt attribute. alt="" and role="presentation" count as described, which
    // gives 1 of 3. "Click here" (text across a nested b tag) and "Read more" (with &nbsp;
    // decoded) are the two generic link texts. The javascript: href is the one uncrawlable anchor.
    // /x and /y are internal, other.org is the only external link and it carries nofollow.
    const QByteArray page
        = "<html lang=\"en-GB\"><head><title>T</title>"
          "<meta name=\"viewport\" content=\"width=device-width\"><meta property=\"og:title\" content=\"T\">"
          "<link rel=\"alternate\" hreflang=\"en-GB\" href=\"https://example.com/shop/spade\">"
          "<link rel=\"alternate\" hreflang=\"english\" href=\"/fr/spade\">"
          "<link rel=\"alternate\" hreflang=\"x-default\" href=\"https://example.com/\">"
          "<meta name=\"robots\" content=\"max-snippet:0, noai\"><meta name=\"GPTBot\" content=\"noindex\">"
          "</head><body data-nosnippet>"
          "<img src=\"/a.jpg\" alt=\"\"><img src=\"/b.jpg\"><img src=\"/c.jpg\" role=\"presentation\">"
          "<a href=\"/x\">Click <b>here</b></a><a href=\"https://other.org/\" rel=\"nofollow\">Read&nbsp;more</a>"
          "<a href=\"javascript:void(0)\">Open</a><a>No href</a><a name=\"top\"></a><a href=\"/y\">Forged spades</a>"
          "</body></html>";
    const ExtendedChecks checks = PageRun{response(page)}();
    EXPECT_EQ(find(checks, "Image alt text").detail, QStringLiteral("1 of 3 image(s) (33%) have no alt text."));
    EXPECT_EQ(find(checks, "Image alt text").evidence, QStringLiteral("/b.jpg"));
    EXPECT_EQ(find(checks, "Link text").detail,
              QStringLiteral("2 link(s) have generic text that says nothing of their target."));
    EXPECT_EQ(find(checks, "Crawlable anchors").verdict, Verdict::warning);
    EXPECT_TRUE(find(checks, "Crawlable anchors").detail.startsWith(QLatin1String("1 anchor(s)")));
    EXPECT_EQ(find(checks, "Links").evidence, QStringLiteral("internal 2, external 1, nofollow 1"));
    const ExtendedCheck hreflang = find(checks, "hreflang");
    EXPECT_EQ(hreflang.verdict, Verdict::warning);
    EXPECT_TRUE(hreflang.detail.contains(QLatin1String("\"english\" is not a valid language code")));
    EXPECT_TRUE(hreflang.detail.contains(QLatin1String("\"/fr/spade\" is not absolute")));
    // The en-GB alternate points back at this page, so the missing self-reference message must not
    // appear.
    EXPECT_FALSE(hreflang.detail.contains(QLatin1String("no alternate points at this page")));
    EXPECT_EQ(find(checks, "Document language").verdict, Verdict::pass);
    EXPECT_EQ(find(checks, "Viewport").verdict, Verdict::pass);
    // The Character set check passes from the Content-Type header alone, even though this page has
    // no charset meta.
    EXPECT_EQ(find(checks, "Character set").verdict, Verdict::pass); // from the Content-Type header
    EXPECT_EQ(find(checks, "Social previews").detail,
              QStringLiteral("Missing: og:description, og:image, twitter:card."));
    // max-snippet:0 together with data-nosnippet on the body is expected to give a warning.
    EXPECT_EQ(find(checks, "Snippet controls").verdict, Verdict::warning);
    EXPECT_TRUE(find(checks, "Snippet controls").detail.contains(QLatin1String("1 element(s) carry data-nosnippet")));
    const ExtendedCheck aiDirectives = find(checks, "Page-level AI directives");
    EXPECT_TRUE(aiDirectives.evidence.contains(QLatin1String("noai")));
    // Both the robots-meta noai value and the meta named GPTBot appear in the evidence, the latter
    // lower-cased.
    EXPECT_TRUE(aiDirectives.evidence.contains(QLatin1String("gptbot")));
}

// Only anchors that act as links without an address crawlers can follow are faults.
TEST(ExtendedChecks, CrawlableAnchorsAsLinkGuidanceReadsThem)
{
    // Anchors used as targets (id, name), as buttons, or with an empty or fragment href are not
    // faults. A javascript: href in any letter case, an onclick without an href, or a file: URL is
    // a fault. An onclick next to a real href is fine.
    const struct
    {
        const char* anchor;
        bool fault;
    } cases[]{
        {"<a id=\"top\"></a>", false},
        {"<a name=\"top\"></a>", false},
        {"<a role=\"button\">Menu</a>", false},
        {"<a href=\"\">This page</a>", false},
        {"<a href=\"#main\">Skip</a>", false},
        {"<a href=\"JavaScript:void(0)\">Open</a>", true},
        {"<a onclick=\"go()\">Open</a>", true},
        {"<a href=\"file:///c:/x.pdf\">File</a>", true},
        {"<a href=\"/x\" onclick=\"track()\">Tracked</a>", false},
    };
    for (const auto& c : cases) {
        const ExtendedCheck anchors
            = find(PageRun{response(QByteArray("<title>T</title><body>") + c.anchor)}(), "Crawlable anchors");
        EXPECT_EQ(anchors.verdict, c.fault ? Verdict::warning : Verdict::pass) << c.anchor;
    }
}

TEST(ExtendedChecks, HreflangAsGoogleReadsIt)
{
    const struct
    {
        const char* value;
        bool valid;
    } cases[]{{"en", true},         {"en-GB", true},           {"EN-gb", true},
              {"zh-Hant-TW", true}, {"x-default", true},       {"en-UK", false},
              {"eng", false},       {"english", false},        {"GB", false},
              {"en_GB", false},     {"en-GB-oxendict", false}, {"xx", false},
              {"de-419", false}};
    for (const auto& c : cases) {
        const QByteArray page = "<html><head><title>T</title><link rel=\"alternate\" hreflang=\"" + QByteArray(c.value)
            + "\" href=\"https://example.com/shop/spade\"></head></html>";
        const ExtendedCheck hreflang = find(PageRun{response(page)}(), "hreflang");
        EXPECT_EQ(hreflang.verdict, c.valid ? Verdict::pass : Verdict::warning)
            << c.value << ": " << hreflang.detail.toStdString();
    }
    // Alternates in HTTP Link headers count as those in the head do.
    const ExtendedCheck fromHeader
        = find(PageRun{response("<title>T</title>", 200,
                                {{"Link",
                                  "<https://example.com/shop/spade>; rel=\"alternate\"; hreflang=\"en\", "
                                  "<https://example.com/fr/pelle>; rel=alternate; hreflang=en-UK"}})}(),
               "hreflang");
    EXPECT_EQ(fromHeader.verdict, Verdict::warning);
    EXPECT_TRUE(fromHeader.detail.startsWith(QLatin1String("2 language alternate(s)")))
        << fromHeader.detail.toStdString();
    EXPECT_TRUE(fromHeader.detail.contains(QLatin1String("the Link header: \"en-UK\" is not a valid language code")))
        << fromHeader.detail.toStdString();
}

TEST(ExtendedChecks, AltTextOfOnlySpacesDescribesNothing)
{
    // Alt text of only &nbsp; or spaces counts as missing, while alt="" does not, giving 2 of 4.
    // The evidence lists the sources joined by " | ".
    const ExtendedCheck alt
        = find(PageRun{response("<title>T</title><img src=/a alt=\"&nbsp;&nbsp;\"><img src=/b alt=\" \">"
                                "<img src=/c alt=\"\"><img src=/d alt=\"A spade\">")}(),
               "Image alt text");
    EXPECT_EQ(alt.detail, QStringLiteral("2 of 4 image(s) (50%) have no alt text."));
    EXPECT_EQ(alt.evidence, QStringLiteral("/a | /b"));
}

TEST(ExtendedChecks, LlmsTxtAtTheSiteRoot)
{
    PageRun run{response(plainPage)};
    // With PageRun's default 404, the detail reports the status.
    EXPECT_EQ(find(run(), "llms.txt").detail, QStringLiteral("The site has no llms.txt (HTTP 404)."));
    // A plain-text body with a heading, a quote line, a section and a link list passes.
    run.llms = response("# Shop\n> Tools\n## Docs\n- [Spades](/spades.md)\n", 200, {{"Content-Type", "text/plain"}});
    EXPECT_EQ(find(run(), "llms.txt").verdict, Verdict::pass);
    run.llms = response("<!doctype html><title>Not found</title>", 200);
    const ExtendedCheck broken = find(run(), "llms.txt");
    EXPECT_EQ(broken.verdict, Verdict::warning);
    EXPECT_TRUE(broken.detail.contains(QLatin1String("line 1"))) << broken.detail.toStdString();
}

TEST(ExtendedChecks, RecordRoundTripsAndReadsStrictly)
{
    PageRun run{response(plainPage)};
    run.robots = response("User-agent: GPTBot\nDisallow: /\n");
    const ExtendedChecks checks = run();
    // The full record, checks and agents alike, must equal itself after a compact write and a
    // parse.
    EXPECT_EQ(ExtendedChecks::fromJson(json::parse(json::writeCompact(checks.toJson()))), checks);

    Json missing = checks.toJson();
    missing["checks"][0].erase("evidence");
    EXPECT_THROW(ExtendedChecks::fromJson(missing), DecodingError);
    Json badVerdict = checks.toJson();
    // Verdicts are stored in a spelling that "Pass" does not match, so a capitalised verdict is
    // rejected. A line number must be an integer, so 1.5 fails as well.
    badVerdict["checks"][0]["verdict"] = "Pass";
    EXPECT_THROW(ExtendedChecks::fromJson(badVerdict), DecodingError);
    Json badLine = checks.toJson();
    badLine["agents"][0]["line"] = 1.5;
    EXPECT_THROW(ExtendedChecks::fromJson(badLine), DecodingError);
}

TEST(ExtendedChecks, PageRecordKeyIsOptional)
{
    PageRecord page;
    page.url = QStringLiteral("https://example.com/shop/spade");
    const Json older = page.toJson();
    // A record without extended checks leaves the key out, and such older records still read back
    // equal.
    EXPECT_FALSE(older.contains("extendedChecks"));
    EXPECT_EQ(PageRecord::fromJson(older), page);

    PageRun run{response(plainPage)};
    page.extendedChecks = run();
    const Json saved = json::parse(json::writeCompact(page.toJson()));
    EXPECT_EQ(PageRecord::fromJson(saved), page);
    Json broken = saved;
    // Once the key is present, its contents are read strictly, so a missing agents list fails the
    // whole PageRecord.
    broken["extendedChecks"].erase("agents");
    EXPECT_THROW(PageRecord::fromJson(broken), DecodingError);
}

// Redirect hops and the time to first byte, as the session measured them.
TEST(ExtendedChecks, RedirectHopsAndTimeToFirstByte)
{
    PageRun run{response("<title>T</title>")};
    // With no redirects set, the detail says the page answered at the requested address.
    EXPECT_EQ(find(run(), "Redirects").detail,
              QStringLiteral("The page answered at the requested address, without a redirect."));
    // 3 hops and 900 ms give a warning with the time as evidence, while 80 ms below passes.
    run.redirects = 3;
    run.firstByte = 900;
    const ExtendedChecks slow = run();
    EXPECT_TRUE(find(slow, "Redirects").detail.contains(QLatin1String("redirected 3 times")))
        << find(slow, "Redirects").detail.toStdString();
    EXPECT_EQ(find(slow, "Time to first byte").verdict, Verdict::warning);
    EXPECT_EQ(find(slow, "Time to first byte").evidence, QStringLiteral("900 ms"));
    run.firstByte = 80;
    EXPECT_EQ(find(run(), "Time to first byte").verdict, Verdict::pass);
}
