// Reading a site's sitemap: an index of 50 gzipped children holding 50,000 addresses in all, served from
// 127.0.0.1. Budget: under 1 s of CPU for the whole read, the server's share included. Time is CPU time.
#include "audit/SitemapReader.h"
#include "core/Sync.h"
#include "support/Gzip.h"
#include "support/TestServer.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace larkspire;
using larkspire::test::gzip;

namespace {

// Each of the 50 children holds 1000 addresses, so the index leads to 50 × 1000 = 50,000
// addresses. Children are served gzipped and the index as plain XML. Building them, and starting
// the server, happen before the timed loop.
void BM_SitemapIndexOf50000GzippedAddresses(benchmark::State& state)
{
    test::TestServer site;
    // root is the address of "/", so each child's address is root plus its path without the
    // leading slash. For child 3, path is "/sitemap-3.xml.gz" and its loc is root +
    // "sitemap-3.xml.gz".
    const std::string root = site.url("/").toStdString();
    std::string index = "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">";
    for (int child = 0; child < 50; ++child) {
        const std::string path = "/sitemap-" + std::to_string(child) + ".xml.gz";
        index += "<sitemap><loc>" + root + path.substr(1) + "</loc><lastmod>2026-01-01</lastmod></sitemap>";
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                          "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">";
        for (int page = 0; page < 1000; ++page)
            xml += "<url><loc>" + root + "products/category-" + std::to_string(child) + "/item-" + std::to_string(page)
                + "/</loc><lastmod>2026-01-01</lastmod><changefreq>weekly</changefreq></url>\n";
        site.on(path, {.body = gzip(xml + "</urlset>"), .contentType = "application/gzip"});
    }
    // The index is registered only after the loop, because its string is complete only then.
    site.on("/sitemap.xml", {.body = index + "</sitemapindex>", .contentType = "application/xml"});
    const SitemapReader reader;
    for (auto _ : state) {
        // runSync blocks until the asynchronous read finishes, so each iteration times the whole
        // read of the index and all 50 children.
        const SitemapImport found = runSync(reader.read(QUrl(site.url("/sitemap.xml"))));
        // A short result marks the run as an error instead of timing a partial read.
        if (found.addresses.size() != 50'000)
            state.SkipWithError("not every address was read");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_SitemapIndexOf50000GzippedAddresses)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
