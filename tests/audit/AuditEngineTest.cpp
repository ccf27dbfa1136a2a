/*
 * Runs whole audits against local HTTP servers and checks the findings, the requests the servers
 * saw and the command-line output. Each test binds its own loopback address, so servers needing
 * port 80 do not collide, and REQUIRE_SITE_ROOT skips a test when that port cannot be bound. audit
 * runs an engine to completion and destroys it before the test inspects the server, and
 * ReplyBuilder assembles each canned reply. A full audit gives eight findings, six for the page
 * then robots.txt and the sitemap, or nine when the content type adds a warning.
 */
#include "audit/AuditEngine.h"
#include "core/Sync.h"
#include "support/CliRun.h"
#include "support/CpuTime.h"
#include "support/RawSocketServer.h"
#include "support/TestServer.h"
#include "core/JsonReader.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace larkspire;
using larkspire::test::TestServer;
using Kind = AuditEngine::AuditError::Kind;

namespace {

AuditResult audit(const QString& url)
{
    // The engine lives only inside the lambda, so it is destroyed before the posted deletions are
    // flushed. runSync blocks until the audit finishes, and errors it throws reach the caller.
    AuditResult result = [&] {
        const AuditEngine engine;
        return runSync(engine.run(url));
    }();
    // Release the engine's network manager now, so that its connections do not hold up the test server's stop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}

// Returns the kind of AuditError thrown, or nullopt when the audit succeeds. Any other exception,
// such as a transport error, passes through.
std::optional<Kind> auditErrorOf(const QString& url)
{
    try {
        audit(url);
    } catch (const AuditEngine::AuditError& e) {
        return e.kind();
    }
    return std::nullopt;
}

// A reply built field by field: reply().body("...").status(404).
struct ReplyBuilder
{
    // Fields no call sets keep the defaults of TestServer::Reply.
    TestServer::Reply r;
    ReplyBuilder& status(int value)
    {
        r.status = value;
        return *this;
    }
    ReplyBuilder& body(std::string value)
    {
        r.body = std::move(value);
        return *this;
    }
    ReplyBuilder& type(std::string value)
    {
        r.contentType = std::move(value);
        return *this;
    }
    ReplyBuilder& header(std::string name, std::string value)
    {
        r.headers.emplace_back(std::move(name), std::move(value));
        return *this;
    }
    // Asks the server to produce a body of this many bytes instead of a stored one. The robots.txt
    // evidence later shows the produced bytes are 'x', and SIZE_MAX is used for a body with no
    // end.
    ReplyBuilder& generated(size_t bytes)
    {
        r.generatedBytes = bytes;
        return *this;
    }
    // The conversion is implicit, so a builder chain can be passed wherever a Reply is expected,
    // as in site.on.
    operator TestServer::Reply() const { return r; }
};

ReplyBuilder reply()
{
    return {};
}

QStringList titles(const AuditResult& result)
{
    QStringList list;
    for (const auto& f : result.findings)
        list << f.title;
    return list;
}

// robots.txt and the sitemap live at the site root on port 80: such tests need an address of their own.
#define REQUIRE_SITE_ROOT(server)                                                                                      \
    if (!(server).ok())                                                                                                \
    GTEST_SKIP() << "port 80 of " << (server).host() << " cannot be bound here"

} // namespace

TEST(AuditEngine, AuditsPageRobotsTxtAndSitemapWithOneSession)
{
    // Port 80 on this test's own address, so robots.txt and the sitemap at the site root reach the
    // same server.
    TestServer site("127.0.0.31", 80);
    REQUIRE_SITE_ROOT(site);
    site.on("/page",
            reply()
                .body("<html><head><title>Shop</title><link rel=\"canonical\" href=\"/page\"></head></html>")
                .header("Set-Cookie", "visit=abc; Path=/")
                .header("X-Robots-Tag", "NOINDEX"));
    site.on("/robots.txt",
            reply()
                .body("User-agent: GPTBot # no training\r\nDisallow: /\r\n\r\nUser-agent:ClaudeBot\r\n")
                .type("text/plain"));
    // Only the sitemap's status is wanted, whatever the size of its body.
    site.on("/sitemap.xml", reply().type("application/xml").generated(50'000'000));

    const AuditResult result = audit(site.url("/page"));
    // Port 80 is http's default, so it does not appear in the address.
    EXPECT_EQ(result.url, QStringLiteral("http://127.0.0.31/page"));
    EXPECT_EQ(titles(result),
              (QStringList{"Page accessible", "Noindex directive detected", "Canonical tag present",
                           "No JSON-LD detected", "Page title present", "Meta description missing",
                           "Robots.txt retrieved", "Default sitemap location"}));
    EXPECT_EQ(result.findings[0].evidence, QStringLiteral("HTTP 200: http://127.0.0.31/page"));
    EXPECT_EQ(result.findings[1].evidence, QStringLiteral("NOINDEX"));
    EXPECT_EQ(result.findings[6].detail, QStringLiteral("Found directives mentioning: gptbot."));
    EXPECT_EQ(result.findings[6].evidence,
              QStringLiteral("User-agent: GPTBot # no training\r\nDisallow: /\r\n\r\nUser-agent:ClaudeBot\r\n"));
    EXPECT_EQ(result.findings[7].detail, QStringLiteral("GET /sitemap.xml returned HTTP 200."));
    EXPECT_EQ(result.findings[7].evidence, QStringLiteral("http://127.0.0.31/sitemap.xml"));
    EXPECT_GT(result.date.secondsSinceReference, 0);

    const auto requests = site.requests();
    // Exactly three requests, in the same order as the last three groups of findings: page,
    // robots.txt, sitemap.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, "/page");
    EXPECT_EQ(requests[1].path, "/robots.txt");
    EXPECT_EQ(requests[2].path, "/sitemap.xml");
    for (const auto& r : requests)
        EXPECT_EQ(r.header("User-Agent"), "Larkspire/0.1 (website audit; personal use)");
    // The page's cookie travels with the later requests of the same audit.
    EXPECT_EQ(requests[1].header("Cookie"), "visit=abc");
    EXPECT_EQ(requests[2].header("Cookie"), "visit=abc");
    // A new engine starts without cookies.
    site.clearRequests();
    audit(site.url("/page"));
    EXPECT_EQ(site.requests().at(0).header("Cookie"), "");
}

TEST(AuditEngine, ErrorStatusesBecomeFindings)
{
    TestServer site("127.0.0.32", 80);
    REQUIRE_SITE_ROOT(site);
    site.on("/gone", reply().status(404).body("<head><title>Not found</title></head>"));
    site.on("/robots.txt", reply().status(404));
    const AuditResult result = audit(site.url("/gone"));
    // A 404 page still yields all eight findings, and its body is still read for the title.
    ASSERT_EQ(result.findings.size(), 8);
    EXPECT_EQ(result.findings[0].severity, Finding::Severity::critical);
    EXPECT_EQ(result.findings[0].title, QStringLiteral("Unexpected HTTP response"));
    EXPECT_EQ(result.findings[0].evidence, QStringLiteral("HTTP 404"));
    EXPECT_EQ(result.findings[4].evidence, QStringLiteral("Not found"));
    EXPECT_EQ(result.findings[6].title, QStringLiteral("Robots.txt response"));
    EXPECT_EQ(result.findings[6].detail, QStringLiteral("robots.txt returned HTTP 404."));
    EXPECT_EQ(result.findings[6].evidence, QStringLiteral("http://127.0.0.32/robots.txt"));
    EXPECT_EQ(result.findings[7].severity, Finding::Severity::info);
    // No sitemap route is registered, so the server answers 404 and the finding stays info.
    EXPECT_EQ(result.findings[7].detail, QStringLiteral("GET /sitemap.xml returned HTTP 404."));

    // An endless robots.txt is read up to its cap.
    site.on("/robots.txt", reply().type("text/plain").generated(SIZE_MAX));
    const AuditResult endless = audit(site.url("/gone"));
    EXPECT_EQ(endless.findings[6].title, QStringLiteral("Robots.txt retrieved"));
    // The evidence is capped at 700 characters of the produced body.
    EXPECT_EQ(endless.findings[6].evidence, QString(700, u'x'));
}

TEST(AuditEngine, RedirectToAnotherHostMovesRobotsAndSitemap)
{
    TestServer first("127.0.0.33", 80);
    TestServer second("127.0.0.34", 80);
    REQUIRE_SITE_ROOT(first);
    REQUIRE_SITE_ROOT(second);
    // Robots.txt and the sitemap follow the redirect's final host, and the first host is never
    // asked for robots.txt.
    first.redirect("/old", second.url("/new"));
    second.on("/new", reply().body("<title>New</title>"));
    second.on("/robots.txt", reply().body("User-agent: PerplexityBot\n").type("text/plain"));

    const AuditResult result = audit(first.url("/old"));
    EXPECT_EQ(result.url, QStringLiteral("http://127.0.0.34/new"));
    EXPECT_EQ(result.findings[0].evidence, QStringLiteral("HTTP 200: http://127.0.0.34/new"));
    EXPECT_EQ(result.findings[6].detail, QStringLiteral("Found directives mentioning: perplexitybot."));
    EXPECT_EQ(result.findings[7].evidence, QStringLiteral("http://127.0.0.34/sitemap.xml"));
    EXPECT_EQ(first.requestsFor("/robots.txt").size(), 0u);
    EXPECT_EQ(second.requestsFor("/robots.txt").size(), 1u);
}

TEST(AuditEngine, RobotsTxtIsLookedUpWithoutThePort)
{
    TestServer root("127.0.0.35", 80);
    REQUIRE_SITE_ROOT(root);
    // Port 0 lets the server pick a free port on the same address as the port-80 root.
    TestServer pages("127.0.0.35", 0);
    ASSERT_TRUE(pages.ok());
    pages.on("/", reply().body("<title>Port</title>"));
    root.on("/robots.txt", reply().body("User-agent: Google-Extended").type("text/plain"));

    const AuditResult result = audit(pages.url("/"));
    EXPECT_EQ(result.url, pages.url("/"));
    EXPECT_EQ(result.findings[6].title, QStringLiteral("Robots.txt retrieved"));
    EXPECT_EQ(result.findings[6].detail, QStringLiteral("Found directives mentioning: google-extended."));
    // robots.txt comes from port 80 of the same host, never from the page's own port.
    EXPECT_TRUE(pages.requestsFor("/robots.txt").empty());
}

TEST(AuditEngine, PageSizeLimit)
{
    TestServer server("127.0.0.36");
    ASSERT_TRUE(server.ok());
    // The limit is inclusive: exactly 5,000,000 bytes passes and one byte more fails, so 5 MB here
    // means 5,000,000 bytes.
    server.on("/exact", reply().generated(5'000'000));
    server.on("/over", reply().generated(5'000'001));
    server.on("/endless", reply().generated(SIZE_MAX));

    const AuditResult exact = audit(server.url("/exact"));
    EXPECT_EQ(exact.findings.at(0).title, QStringLiteral("Page accessible"));
    EXPECT_EQ(auditErrorOf(server.url("/over")), Kind::tooLarge);
    EXPECT_EQ(auditErrorOf(server.url("/endless")), Kind::tooLarge);
    EXPECT_EQ(AuditEngine::AuditError(Kind::tooLarge).description(),
              QStringLiteral("The page is larger than the 5 MB audit limit."));
}

TEST(AuditEngine, FailuresOfThePageRequestEndTheRun)
{
    // These are refused as invalid before any request is made.
    for (const char* bad : {"ftp://127.0.0.1/", "HTTP://127.0.0.1/", "https://"})
        EXPECT_EQ(auditErrorOf(QString::fromUtf8(bad)), Kind::invalidURL) << bad;

    try {
        // Nothing listens on port 1 here, so the page request fails and a TransportError is thrown
        // instead of any findings.
        audit(QStringLiteral("http://127.0.0.37:1/"));
        ADD_FAILURE() << "a refused connection was audited";
    } catch (const TransportError& e) {
        EXPECT_EQ(e.description(), QStringLiteral("Connection refused"));
    }
}

TEST(AuditEngine, UnreachableRobotsAndSitemapDoNotFailTheRun)
{
    TestServer pages("127.0.0.38", 0);
    ASSERT_TRUE(pages.ok());
    // The empty content type adds a type warning, which moves robots.txt to index 7 and the
    // sitemap to 8. Nothing listens on port 80 of this address, so both side requests are refused,
    // yet the run completes. The sitemap detail is the bare error text, while robots.txt adds a
    // prefix.
    pages.on("/", reply().body("<title>Alone</title>").type(""));
    const AuditResult result = audit(pages.url("/"));
    ASSERT_EQ(result.findings.size(), 9);
    EXPECT_EQ(result.findings[1].title, QStringLiteral("Unexpected content type"));
    EXPECT_EQ(result.findings[7].title, QStringLiteral("Robots.txt could not be fetched"));
    EXPECT_EQ(result.findings[7].detail, QStringLiteral("The request failed: Connection refused"));
    EXPECT_EQ(result.findings[8].title, QStringLiteral("Default sitemap check failed"));
    EXPECT_EQ(result.findings[8].detail, QStringLiteral("Connection refused"));
    EXPECT_EQ(result.findings[8].evidence, QStringLiteral("http://127.0.0.38/sitemap.xml"));
}

TEST(AuditEngine, CommandLinePrintsTheResultOrTheError)
{
    TestServer server("127.0.0.39");
    ASSERT_TRUE(server.ok());
    server.on("/", reply().body("<title>CLI</title>"));

    // Exit code 0, with the result as JSON on stdout that AuditResult::fromJson reads back.
    const test::CliRun ok = test::runCli({QStringLiteral("audit"), server.url("/")});
    EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    const AuditResult result = AuditResult::fromJson(json::parse(ok.out));
    EXPECT_EQ(result.url, server.url("/"));
    EXPECT_EQ(result.findings.size(), 8);

    const test::CliRun failed = test::runCli({QStringLiteral("audit"), QStringLiteral("ftp://example.com/")});
    // An audit error exits with 1 and writes only its message, to stderr.
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(failed.out.isEmpty());
    EXPECT_EQ(failed.err.trimmed(), QStringLiteral("Enter a valid HTTP or HTTPS website URL."));

    // A missing URL or a second URL exits with 2.
    EXPECT_EQ(test::runCli({QStringLiteral("audit")}).exitCode, 2);
    EXPECT_EQ(test::runCli({QStringLiteral("audit"), QStringLiteral("a"), QStringLiteral("b")}).exitCode, 2);
}

TEST(AuditEngine, ExtendedRunKeepsTheAuditAndReadsOneRobotsTxtFetch)
{
    TestServer site("127.0.0.191", 80);
    REQUIRE_SITE_ROOT(site);
    site.on("/page",
            reply().body("<html><head><title>Shop</title><iframe></iframe><meta name=description content=x>"
                         "</head></html>"));
    // Longer than the audit's 250,000 bytes: the audit keeps its first 250,000, crawlers read the rule after them.
    std::string robots = "User-agent: GPTBot\r\nDisallow: /nothing\r\n#";
    // The x's sit on a comment line, so the only rule past the 250,000-byte mark is the ClaudeBot
    // block.
    robots += std::string(260'000, 'x') + "\r\nUser-agent: ClaudeBot\r\nDisallow: /\r\n";
    site.on("/robots.txt", reply().body(robots).type("text/plain"));
    site.on("/llms.txt", reply().body("# Shop\n> Tools\n").type("text/plain"));

    const AuditResult plain = audit(site.url("/page"));
    const auto plainRequests = site.requests();
    site.clearRequests();
    // Uses the same lambda pattern as audit, so the engine is gone before deferred deletions are
    // flushed.
    const AuditEngine::ExtendedAudit both = [&] {
        const AuditEngine engine;
        return runSync(engine.runExtended(site.url("/page")));
    }();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_EQ(both.audit.findings.size(), plain.findings.size());
    for (qsizetype i = 0; i < plain.findings.size(); ++i) {
        Finding expected = plain.findings[i];
        // Ids are left out of the comparison by copying the extended run's id into the expected
        // finding.
        expected.id = both.audit.findings[i].id;
        EXPECT_EQ(both.audit.findings[i], expected) << i;
    }
    EXPECT_EQ(both.audit.url, plain.url);
    EXPECT_EQ(both.extended.url, plain.url);

    QStringList paths;
    for (const auto& r : site.requests())
        paths << QString::fromStdString(r.path);
    // The extended run adds only llms.txt, fetched last; robots.txt is fetched once and serves
    // both parts.
    EXPECT_EQ(paths, (QStringList{"/page", "/robots.txt", "/sitemap.xml", "/llms.txt"}));
    EXPECT_EQ(plainRequests.size(), 3u);

    bool claudeBlocked = false;
    for (const AgentAccess& a : both.extended.agents) {
        if (a.token == u"ClaudeBot")
            claudeBlocked = !a.allowed;
    }
    // ClaudeBot is blocked only by the rule past the audit's cap, so the extended agents must come
    // from the full robots.txt.
    EXPECT_TRUE(claudeBlocked);
    bool headProblem = false;
    bool llmsPass = false;
    for (const ExtendedCheck& c : both.extended.checks) {
        headProblem |= c.title == u"Head end" && c.verdict == ExtendedCheck::Verdict::problem;
        llmsPass |= c.title == u"llms.txt" && c.verdict == ExtendedCheck::Verdict::pass;
    }
    EXPECT_TRUE(headProblem);
    EXPECT_TRUE(llmsPass);
}

TEST(AuditEngine, CommandLinePrintsExtendedChecksOnlyWhenAsked)
{
    TestServer server("127.0.0.192");
    ASSERT_TRUE(server.ok());
    server.on("/", reply().body("<title>CLI</title>"));
    const auto run = [](const QStringList& arguments) { return json::parse(test::runCli(arguments).out); };
    const Json plain = run({QStringLiteral("audit"), server.url("/")});
    // Without --extended the JSON has no extended key and still reads as a plain result.
    EXPECT_FALSE(plain.contains("extended"));
    EXPECT_NO_THROW(AuditResult::fromJson(plain));
    const Json extended = run({QStringLiteral("audit"), server.url("/"), QStringLiteral("--extended")});
    ASSERT_TRUE(extended.contains("extended"));
    EXPECT_NO_THROW(ExtendedChecks::fromJson(extended["extended"]));
    // The flag adds checks but leaves the findings list the same length.
    EXPECT_EQ(extended["findings"].size(), plain["findings"].size());
}

// A sitemap whose body is one endless chunk extension, which libcurl reads without handing on a byte:
// counted as it arrives, it ends as the sitemap's failure within a second of CPU, not at the idle limit.
TEST(AuditEngine, SitemapOfEndlessFramingCostsLittleCpu)
{
    using larkspire::test::RawSocketServer;
    // Every request other than the sitemap, robots.txt included, gets the small page. The sitemap
    // reply opens a chunk of size 5 and then writes 65,536-byte blocks of 'e' forever inside its
    // extension, so no body byte is ever delivered.
    RawSocketServer site(
        [](RawSocketServer::Connection& c) {
            // rfind at position 0 tests whether the request head starts with the sitemap request
            // line.
            if (c.head.rfind("GET /sitemap.xml", 0) == 0) {
                // The endless write starts only if the status line and headers were written.
                if (c.write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;name="))
                    c.writeForever(std::string(1 << 16, 'e'));
                return;
            }
            const std::string page = "<html><head><title>Shop</title></head></html>";
            c.write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(page.size())
                    + "\r\n\r\n" + page);
        },
        "127.0.0.81", 80);
    REQUIRE_SITE_ROOT(site);
    // Measures CPU time of the running thread, so time spent waiting on the socket adds little to
    // the difference.
    const double before = test::threadCpuSeconds();
    const AuditResult result = audit(QStringLiteral("http://127.0.0.81/page"));
    EXPECT_LT(test::threadCpuSeconds() - before, 1.0);
    ASSERT_EQ(result.findings.size(), 8);
    EXPECT_EQ(result.findings[7].title, QStringLiteral("Default sitemap check failed"));
    // The failure is reported once more than 1 MB has arrived with no content, within the
    // one-second budget asserted above.
    EXPECT_EQ(result.findings[7].detail, QStringLiteral("The server sent more than 1 MB without any content."));
}
