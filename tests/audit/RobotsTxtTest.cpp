// robots.txt read as crawlers read it: line ends, byte order mark, spacing, groups, precedence, limits, validity.
#include "audit/RobotsTxt.h"

#include <gtest/gtest.h>

using namespace larkspire;

namespace {

// One decision case: a robots.txt body, the crawler's agent string and request path, and the
// expected verdict.
struct Case
{
    const char* name;
    QByteArray robots;
    const char* agent;
    const char* path;
    bool allowed;
    int line; // the deciding line, 0 when none
};

} // namespace

TEST(RobotsTxt, DecidesAsCrawlersDo)
{
    const QByteArray bom = "\xEF\xBB\xBF";
    const Case cases[]{
        {"CR-only line ends", "User-agent: GPTBot\rDisallow: /\r", "GPTBot", "/a", false, 2},
        {"byte order mark", bom + "User-agent: GPTBot\nDisallow: /private\n", "GPTBot", "/private/x", false, 2},
        {"space around the colon", "User-agent :GPTBot\nDisallow : /\n", "GPTBot", "/", false, 2},
        {"token case-insensitive, version ignored", "user-agent: gptbot/1.1\ndisallow: /\n", "GPTBot", "/", false, 2},
        {"star group as fallback", "User-agent: *\nDisallow: /\n", "ClaudeBot", "/page", false, 2},
        {"named group replaces the star group", "User-agent: *\nDisallow: /\n\nUser-agent: GPTBot\nAllow: /public\n",
         "GPTBot", "/page", true, 0},
        {"longest match wins", "User-agent: *\nDisallow: /shop\nAllow: /shop/items\n", "Bot", "/shop/items/1", true, 3},
        {"allow wins a tie", "User-agent: *\nDisallow: /a\nAllow: /a\n", "Bot", "/a", true, 3},
        {"star in a pattern", "User-agent: *\nDisallow: /*.pdf\n", "Bot", "/docs/x.pdf?v=1", false, 2},
        {"dollar anchors the end", "User-agent: *\nDisallow: /*.pdf$\n", "Bot", "/docs/x.pdf?v=1", true, 0},
        {"empty disallow allows", "User-agent: *\nDisallow:\n", "Bot", "/", true, 0},
        {"groups for one agent merge", "User-agent: GPTBot\nDisallow: /a\n\nUser-agent: GPTBot\nDisallow: /b\n",
         "GPTBot", "/b", false, 5},
        {"several agents share a group", "User-agent: GPTBot\nUser-agent: CCBot\nDisallow: /\n", "CCBot", "/", false,
         3},
        {"rules before any group are ignored", "Disallow: /\nUser-agent: *\nAllow: /x\n", "Bot", "/", true, 0},
        {"comments and CRLF", "# hi\r\nUser-agent: *  # all\r\nDisallow: /tmp # temp\r\n", "Bot", "/tmp/1", false, 3},
        {"non-ASCII pattern matches the encoded path", "User-agent: *\nDisallow: /caf\xC3\xA9\n", "Bot", "/caf%C3%A9",
         false, 2},
    };
    for (const Case& c : cases) {
        const RobotsTxt robots(c.robots);
        const auto decision = robots.decide(c.agent, c.path);
        EXPECT_EQ(decision.allowed, c.allowed) << c.name;
        EXPECT_EQ(decision.line, c.line) << c.name;
    }
}

TEST(RobotsTxt, ReadsFiveHundredKibibytesAndNoMore)
{
    QByteArray body = "User-agent: *\n";
    body += QByteArray(300'000, '#') + "\nDisallow: /a\n"; // beyond 250,000 bytes, within 500 KiB
    // fill brings the body to exactly maxBytes. The newline and "Disallow: /b" then begin one byte
    // past the limit, so that rule is never read and "/b" stays allowed, while "/a" sits beyond
    // 250,000 bytes but inside the limit.
    const qsizetype fill = RobotsTxt::maxBytes - body.size();
    body += QByteArray(fill, '#') + "\nDisallow: /b\n"; // beyond 500 KiB
    const RobotsTxt robots(body);
    EXPECT_FALSE(robots.decide("Bot", "/a").allowed);
    EXPECT_TRUE(robots.decide("Bot", "/b").allowed);
}

TEST(RobotsTxt, HostilePatternsStayBounded)
{
    // Many wildcards against a long path: matching returns to the last '*' only, so this ends at once.
    const QByteArray pattern = "/" + QByteArray(8000, '*') + "a*b$";
    // The long path has no leading '/' and no 'b', so it cannot match. What this call checks is
    // that it returns promptly.
    EXPECT_FALSE(RobotsTxt::matches(QByteArray(8000, 'a'), pattern));
    // The stars take "x", 'a' matches, the last star takes "xx", and 'b' is the final byte, so '$'
    // is satisfied.
    EXPECT_TRUE(RobotsTxt::matches("/xaxxb", pattern));
}

TEST(RobotsTxt, ListsInvalidLinesWithTheirNumbers)
{
    const RobotsTxt robots("Disallow: /early\n"
                           "User-agent: *\n"
                           "Disallow: private\n"
                           "Disallow: /a$b\n"
                           "Crawl-delay: 5\n"
                           "No\xC3\xAFndex!: /x\n"
                           "just words here\n"
                           "Sitemap: /sitemap.xml\n"
                           "Sitemap: https://example.com/sitemap.xml\n");
    QStringList found;
    for (const auto& issue : robots.issues())
        found << QStringLiteral("%1 %2").arg(issue.line).arg(issue.message);
    EXPECT_EQ(
        found,
        (QStringList{"1 Rule outside a user-agent group", "3 Pattern should either be empty, start with \"/\" or \"*\"",
                     "4 \"$\" should only be used at the end of the pattern", "6 Unknown directive",
                     "7 Syntax not understood", "8 Sitemap URL is not absolute"}));
    EXPECT_EQ(robots.sitemaps(), (QStringList{"/sitemap.xml", "https://example.com/sitemap.xml"}));

    // Records outside the protocol are valid ones that crawlers may read or skip.
    EXPECT_TRUE(RobotsTxt("User-agent: *\nContent-Signal: search=yes, ai-train=no\nAllow: /\nNoindx: /x\n"
                          "Request-rate: 1/5\n")
                    .issues()
                    .isEmpty());
}

TEST(RobotsTxt, AgentTokensWithDigitsMatchWhole)
{
    // "AI2Bot" would be "AI" under the letters-only token rule and never match; the operator's token is whole.
    const RobotsTxt robots("User-agent: AI2Bot\nUser-agent: GPTBot/1.2\nDisallow: /\n\nUser-agent: Googlebot2\n"
                           "Disallow: /g\n");
    EXPECT_FALSE(robots.decide("AI2Bot", "/x").allowed);
    EXPECT_FALSE(robots.decide("ai2bot", "/x").allowed);
    EXPECT_FALSE(robots.decide("GPTBot", "/x").allowed);
    EXPECT_TRUE(robots.decide("AI2", "/x").allowed);
    // The letters-only token still names its crawler, as Google's parser reads "Googlebot2".
    EXPECT_FALSE(robots.decide("Googlebot", "/g").allowed);
}

TEST(RobotsTxt, PathOfUrl)
{
    // pathOf keeps the query, drops the fragment and yields "/" for an empty path. A '/' inside
    // the fragment never becomes part of the path.
    EXPECT_EQ(RobotsTxt::pathOf("https://example.com/a/b?x=1#frag"), "/a/b?x=1");
    EXPECT_EQ(RobotsTxt::pathOf("https://example.com"), "/");
    EXPECT_EQ(RobotsTxt::pathOf("https://example.com?q"), "/?q");
    EXPECT_EQ(RobotsTxt::pathOf("https://example.com#x/y"), "/");
}
