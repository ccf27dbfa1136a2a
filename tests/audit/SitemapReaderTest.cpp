/*
 * Exercises the sitemap reader against a local test server. The tests cover following an index to
 * its children in order, reading gzip whether marked by name, by content or by transfer encoding,
 * skipping other hosts, stopping self-listing and deeply nested indexes, and reporting readable
 * errors. Static parse, gunzip and defaultSitemap are checked directly against the count and size
 * bounds. The helpers build urlset and sitemapindex XML from location lists. readSitemap drives
 * the asynchronous read to completion through runSync, and failureOf turns a thrown Error into its
 * description.
 */
#include "audit/SitemapReader.h"
#include "core/Error.h"
#include "core/Sync.h"
#include "support/Gzip.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <string>

using namespace larkspire;
using larkspire::test::gzip;
using larkspire::test::TestServer;

namespace {

// Locations are inserted without XML escaping, so callers pass text that needs none.
std::string urlset(const std::vector<std::string>& locations)
{
    std::string xml
        = R"(<?xml version="1.0" encoding="UTF-8"?><urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">)";
    for (const auto& location : locations)
        xml += "<url><loc>" + location + "</loc></url>\n";
    return xml + "</urlset>";
}

std::string index(const std::vector<std::string>& locations)
{
    // Each location is padded with spaces inside <loc>, so the index tests pass only if the reader
    // trims location text.
    std::string xml = R"(<sitemapindex xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">)";
    for (const auto& location : locations)
        xml += "<sitemap><loc> " + location + " </loc></sitemap>";
    return xml + "</sitemapindex>";
}

SitemapImport readSitemap(const QString& url)
{
    const SitemapReader reader;
    return runSync(reader.read(QUrl(url)));
}

// Returns the description of the Error the read throws, or "(no error)" when it completes, so
// callers can compare by prefix.
QString failureOf(const QString& url)
{
    try {
        readSitemap(url);
    } catch (const Error& error) {
        return error.description();
    }
    return QStringLiteral("(no error)");
}

} // namespace

TEST(SitemapReader, FollowsAnIndexToItsChildrenInOrderGzippedByNameOrByContent)
{
    TestServer site;
    ASSERT_TRUE(site.ok());
    const auto at = [&](const std::string& path) { return site.url(path).toStdString(); };
    // The index names five children: three readable gzip variants, one path with no handler (a
    // 404) and one on another host.
    site.on("/sitemap.xml",
            {.body = index({at("/pages.xml.gz"), at("/posts.xml"), at("/encoded.xml"), at("/missing.xml"),
                            "https://elsewhere.example/sitemap.xml"}),
             .contentType = "application/xml"});
    // gzip bytes as a file, under a .gz name; gzip bytes under a plain name; gzip as transfer encoding.
    site.on("/pages.xml.gz",
            {.body = gzip(urlset({at("/"), at("/pricing/"), "https://other.example/x"})),
             .contentType = "application/gzip"});
    site.on(
        "/posts.xml",
        {.body = gzip(urlset({at("/blog/a"), at("/pricing/"), "not a url at all"})), .contentType = "application/xml"});
    site.on("/encoded.xml",
            {.body = gzip(urlset({at("/blog/b")})),
             .contentType = "application/xml",
             .headers = {{"Content-Encoding", "gzip"}}});

    // "/pricing/" appears in two sitemaps but only once in the result, in first-seen order. "not a
    // url at all" counts as invalid and other.example as one other host. sitemapsRead is 4: the
    // index plus three children, since the 404 is not counted.
    const SitemapImport found = readSitemap(site.url("/sitemap.xml"));
    EXPECT_EQ(found.addresses,
              (QStringList{site.url("/"), site.url("/pricing/"), site.url("/blog/a"), site.url("/blog/b")}));
    EXPECT_EQ(found.otherHostAddresses, 1);
    EXPECT_EQ(found.otherHosts, QStringList{QStringLiteral("other.example")});
    EXPECT_EQ(found.invalidAddresses, 1);
    EXPECT_EQ(found.sitemapsRead, 4);
    ASSERT_EQ(found.unreadable.size(), 1);
    EXPECT_EQ(found.unreadable[0], QStringLiteral("The sitemap %1 returned HTTP 404.").arg(site.url("/missing.xml")));
    EXPECT_EQ(found.notices,
              QStringList{QStringLiteral(
                  "The sitemap https://elsewhere.example/sitemap.xml is on another host and was skipped.")});
    // The other host was never asked.
    EXPECT_EQ(site.requests().size(), 5u);
}

TEST(SitemapReader, AnIndexListingItselfOrNestedTooDeeplyEnds)
{
    TestServer site;
    ASSERT_TRUE(site.ok());
    const auto at = [&](const std::string& path) { return site.url(path).toStdString(); };
    // The index lists itself and then starts the chain a, b, c, d. sitemapsRead is 4 (sitemap, a,
    // b, c), so d is never read and "/deep" never collected. Only one notice, about depth, comes
    // back, so the self-listing adds no read and no notice.
    site.on("/sitemap.xml", {.body = index({at("/sitemap.xml"), at("/a.xml")})});
    site.on("/a.xml", {.body = index({at("/b.xml")})});
    site.on("/b.xml", {.body = index({at("/c.xml")})});
    site.on("/c.xml", {.body = index({at("/d.xml")})});
    site.on("/d.xml", {.body = urlset({at("/deep")})});
    const SitemapImport found = readSitemap(site.url("/sitemap.xml"));
    EXPECT_TRUE(found.addresses.isEmpty());
    EXPECT_EQ(found.sitemapsRead, 4);
    EXPECT_EQ(found.notices.size(), 1);
    EXPECT_TRUE(found.notices[0].contains(QLatin1String("nested too deeply")));
}

TEST(SitemapReader, TheFirstSitemapThatCannotBeReadIsAClearError)
{
    TestServer site;
    ASSERT_TRUE(site.ok());
    // broken.xml lacks its closing </urlset>, cut.xml.gz keeps only the first 30 bytes of the gzip
    // stream, and "/none.xml" has no handler, so it returns 404.
    site.on("/broken.xml", {.body = "<urlset><url><loc>http://a.example/</loc></url>"});
    site.on("/html.xml", {.body = "<!doctype html><html><body>Not found</body></html>"});
    site.on("/cut.xml.gz", {.body = gzip(urlset({"http://a.example/"})).substr(0, 30)});
    const struct
    {
        std::string path;
        QString expected;
    } cases[] = {
        {"/broken.xml",
         QStringLiteral("The sitemap %1 is not well-formed XML: Premature end of document. (line 1, column 47).")},
        {"/html.xml", QStringLiteral("The sitemap %1 is not well-formed XML")},
        {"/cut.xml.gz", QStringLiteral("The sitemap %1 is a cut-off gzip file.")},
        {"/none.xml", QStringLiteral("The sitemap %1 returned HTTP 404.")},
    };
    for (const auto& c : cases) {
        const QString url = site.url(c.path);
        // failureOf runs a second time only to print the actual message when the prefix does not
        // match.
        EXPECT_TRUE(failureOf(url).startsWith(c.expected.arg(url))) << c.path << ": " << failureOf(url).toStdString();
    }
}

TEST(SitemapReader, ReadsTheEntriesOwnLocationsAndKeepsTheSitemapsOrgBounds)
{
    // An image's <loc> is no page; a root of another name is no sitemap.
    const QByteArray withImage = R"(<urlset xmlns:image="http://www.google.com/schemas/sitemap-image/1.1">
        <url><loc>https://a.example/p</loc><image:image><image:loc>https://a.example/i.png</image:loc></image:image></url>
        </urlset>)";
    // The <image:loc> nested inside the image element is not collected, only the url's own <loc>.
    EXPECT_EQ(SitemapReader::parse(withImage, QStringLiteral("s")).locations,
              QStringList{QStringLiteral("https://a.example/p")});
    EXPECT_THROW(SitemapReader::parse("<rss><channel/></rss>", QStringLiteral("s")), MessageError);
    EXPECT_THROW(SitemapReader::parse("", QStringLiteral("s")), MessageError);

    std::vector<std::string> many;
    // Two entries beyond the limit are built. parse keeps exactly maxAddressesPerSitemap and
    // counts the remainder in skipped.
    for (int i = 0; i < SitemapReader::maxAddressesPerSitemap + 2; ++i)
        many.push_back("https://a.example/" + std::to_string(i));
    const SitemapReader::Document document
        = SitemapReader::parse(QByteArray::fromStdString(urlset(many)), QStringLiteral("s"));
    EXPECT_EQ(document.locations.size(), SitemapReader::maxAddressesPerSitemap);
    EXPECT_EQ(document.skipped, 2);

    // A gzip bomb stops one byte past 50 MB; exactly 50 MB passes.
    const std::string exact(size_t(SitemapReader::maxSitemapBytes), ' ');
    // A body of exactly maxSitemapBytes decompresses whole, and one more byte makes gunzip throw
    // the size error.
    EXPECT_EQ(SitemapReader::gunzip(QByteArray::fromStdString(gzip(exact, Z_BEST_SPEED)), QStringLiteral("s")).size(),
              SitemapReader::maxSitemapBytes);
    try {
        SitemapReader::gunzip(QByteArray::fromStdString(gzip(exact + " ", Z_BEST_SPEED)), QStringLiteral("s"));
        ADD_FAILURE() << "no error past 50 MB";
    } catch (const MessageError& error) {
        EXPECT_EQ(error.description(), QStringLiteral("The sitemap s is larger than 50 MB once decompressed."));
    }
    // Two gzip members are one file.
    const QByteArray twoMembers = QByteArray::fromStdString(gzip("<urlset>") + gzip("</urlset>"));
    // Concatenated gzip members decompress to their joined contents.
    EXPECT_EQ(SitemapReader::gunzip(twoMembers, QStringLiteral("s")), QByteArray("<urlset></urlset>"));
}

TEST(SitemapReader, TheDefaultSitemapIsAtTheRootOfThePagesSite)
{
    // The host is lowercased, and path, query and fragment are replaced by "/sitemap.xml". Scheme
    // and port are kept.
    EXPECT_EQ(SitemapReader::defaultSitemap(QStringLiteral("https://Example.com/a/b?c#d")).toString(),
              QStringLiteral("https://example.com/sitemap.xml"));
    EXPECT_EQ(SitemapReader::defaultSitemap(QStringLiteral("http://127.0.0.1:8080/x")).toString(),
              QStringLiteral("http://127.0.0.1:8080/sitemap.xml"));
}
