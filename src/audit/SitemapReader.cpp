/*
 * Imports page addresses from a site's sitemaps over HTTP. readAll starts from one sitemap URL and
 * works through a queue of sitemaps. Each is fetched through the shared HttpSession, gunzipped
 * when its bytes are gzip, and parsed into either a list of pages or a list of further sitemaps.
 * Child sitemaps go to the front of the queue, so an index is read depth first in its own order.
 * The sitemaps, addresses, index depth, entries per file and decompressed size are all bounded.
 * Only a failure of the first sitemap ends the import; later failures and skipped entries become
 * notes in the result.
 */
#include "audit/SitemapReader.h"

#include "audit/AuditEngine.h"
#include "core/Error.h"
#include "core/PageAddress.h"

#include <QSet>
#include <QXmlStreamReader>

#include <zlib.h>

#include <deque>

using namespace std::chrono_literals;

namespace larkspire {

namespace {

QString megabytes(qint64 bytes)
{
    // Whole megabytes, rounded down.
    return QString::number(bytes / (1024 * 1024));
}

QString absolute(const QUrl& url)
{
    // Used as the key for telling sitemaps apart, so two spellings that encode to the same text
    // count as one.
    return url.toString(QUrl::FullyEncoded);
}

bool sameHost(const QUrl& a, const QUrl& b)
{
    // Compares hosts only, so a different scheme or port on the same host still counts as the same
    // site.
    return a.host().compare(b.host(), Qt::CaseInsensitive) == 0;
}

} // namespace

QUrl SitemapReader::defaultSitemap(const QString& pageAddress)
{
    // Only scheme, host and port are kept; the page's path, query and user info are dropped. A
    // page without a port gives -1, which leaves the port unset.
    const QUrl page(pageAddress, QUrl::StrictMode);
    QUrl sitemap;
    sitemap.setScheme(page.scheme());
    sitemap.setHost(page.host());
    sitemap.setPort(page.port());
    sitemap.setPath(QStringLiteral("/sitemap.xml"));
    return sitemap;
}

bool SitemapReader::isGzip(QByteArrayView data)
{
    return data.size() >= 2 && quint8(data[0]) == 0x1f && quint8(data[1]) == 0x8b;
}

QByteArray SitemapReader::gunzip(QByteArrayView data, const QString& address)
{
    z_stream stream{};
    // 16 + MAX_WBITS makes zlib expect a gzip header and trailer rather than a raw zlib stream.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        throw MessageError(QStringLiteral("The sitemap %1 could not be decompressed.").arg(address));
    QByteArray out;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = uInt(data.size());
    const qint64 chunk = 256 * 1024;
    int status = Z_OK;
    try {
        while (true) {
            const qint64 had = out.size();
            // One byte past the bound tells a sitemap that is too large from one exactly at it.
            const qint64 room = std::min<qint64>(chunk, maxSitemapBytes + 1 - had);
            if (room <= 0)
                throw MessageError(QStringLiteral("The sitemap %1 is larger than %2 MB once decompressed.")
                                       .arg(address, megabytes(maxSitemapBytes)));
            out.resize(had + room);
            stream.next_out = reinterpret_cast<Bytef*>(out.data() + had);
            stream.avail_out = uInt(room);
            status = inflate(&stream, Z_NO_FLUSH);
            // Shrinks back to what inflate wrote, so `out` never carries unused room into the next
            // pass.
            out.resize(had + room - stream.avail_out);
            if (status == Z_STREAM_END) {
                // Concatenated gzip members are one file; trailing zero padding is not another member.
                while (stream.avail_in > 0 && *stream.next_in == 0) {
                    ++stream.next_in;
                    --stream.avail_in;
                }
                if (stream.avail_in == 0)
                    break;
                // Resets the stream for the next member while keeping the bytes already written.
                inflateReset(&stream);
                continue;
            }
            // All input is used and the stream has not ended, so inflate cannot progress: the file
            // stops early.
            if (status == Z_BUF_ERROR && stream.avail_in == 0)
                throw MessageError(QStringLiteral("The sitemap %1 is a cut-off gzip file.").arg(address));
            if (status != Z_OK && status != Z_BUF_ERROR)
                throw MessageError(QStringLiteral("The sitemap %1 could not be decompressed: %2.")
                                       .arg(address, QString::fromUtf8(stream.msg ? stream.msg : "broken data")));
        }
    } catch (...) {
        // The zlib state is freed before any exception leaves, including the size errors thrown
        // inside the loop.
        inflateEnd(&stream);
        throw;
    }
    inflateEnd(&stream);
    // A member that ends the stream can leave one byte past the bound, which the loop's room test
    // did not see.
    if (out.size() > maxSitemapBytes)
        throw MessageError(QStringLiteral("The sitemap %1 is larger than %2 MB once decompressed.")
                               .arg(address, megabytes(maxSitemapBytes)));
    return out;
}

SitemapReader::Document SitemapReader::parse(const QByteArray& xml, const QString& address)
{
    Document document;
    QXmlStreamReader reader(xml);
    // Element depth: 1 is the root, 2 an entry, 3 the entry's children. Names are read as local
    // names, so the namespace is not checked.
    int depth = 0;
    bool rootSeen = false;
    QStringView entry;
    bool inEntry = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QStringView name = reader.name();
            if (depth == 1) {
                rootSeen = true;
                if (name == u"sitemapindex")
                    document.isIndex = true;
                else if (name != u"urlset")
                    throw MessageError(
                        QStringLiteral("%1 is neither a sitemap nor a sitemap index (its root element is <%2>).")
                            .arg(address, name.toString()));
                // Entries are <sitemap> in an index and <url> in a sitemap; any other element at
                // depth 2 is ignored.
                entry = document.isIndex ? QStringView(u"sitemap") : QStringView(u"url");
            } else if (depth == 2) {
                inEntry = name == entry;
            } else if (depth == 3 && inEntry && name == u"loc") {
                // Only the entry's own <loc>: image and video extensions have theirs one level deeper.
                const QString location = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                // readElementText consumes the closing tag, so no EndElement arrives for this
                // <loc>, and the depth is lowered here instead.
                --depth;
                if (reader.hasError())
                    break;
                if (location.isEmpty())
                    continue;
                // Entries past the cap are only counted, so the reader still checks the rest of
                // the XML.
                if (document.locations.size() < maxAddressesPerSitemap)
                    document.locations.append(location);
                else
                    ++document.skipped;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 2)
                inEntry = false;
            --depth;
        }
    }
    if (reader.hasError())
        throw MessageError(QStringLiteral("The sitemap %1 is not well-formed XML: %2 (line %3, column %4).")
                               .arg(address, reader.errorString())
                               .arg(reader.lineNumber())
                               .arg(reader.columnNumber()));
    if (!rootSeen)
        throw MessageError(QStringLiteral("The sitemap %1 is empty.").arg(address));
    return document;
}

SitemapReader::SitemapReader()
{
    // Its own session, with longer time limits than a page fetch and the audit's User-Agent on
    // every request.
    HttpSession::Settings settings;
    settings.idleTimeout = 18s;
    // A 50 MB sitemap on a slow line needs more than a page's 25 seconds.
    settings.totalTimeout = 120s;
    settings.extraHeaders = {{QByteArrayLiteral("User-Agent"), AuditEngine::userAgent()}};
    session = std::make_shared<HttpSession>(std::move(settings));
}

SitemapReader::SitemapReader(std::shared_ptr<HttpSession> ownSession)
    : session(std::move(ownSession))
{ }

QCoro::Task<SitemapImport> SitemapReader::read(QUrl url, CancelToken cancel, Progress progress) const
{
    // Passes a copy of the shared_ptr. A coroutine keeps its by-value parameters in its frame, so
    // the session lives as long as the task, even if this reader does not.
    return readAll(session, std::move(url), std::move(cancel), std::move(progress));
}

QCoro::Task<QByteArray> SitemapReader::fetch(std::shared_ptr<HttpSession> session, QUrl url, CancelToken cancel)
{
    const QString address = absolute(url);
    HttpRequest request;
    request.url = url;
    // The body is capped at the sitemap limit, and a response over it is rejected below.
    request.maxBytes = maxSitemapBytes;
    request.cancel = cancel;
    HttpResponse response = co_await session->send(std::move(request));
    if (!response.isHttp)
        throw MessageError(QStringLiteral("The sitemap %1 did not come as an HTTP response.").arg(address));
    if (response.status != 200)
        throw MessageError(QStringLiteral("The sitemap %1 returned HTTP %2.").arg(address).arg(response.status));
    if (response.exceededCap)
        throw MessageError(
            QStringLiteral("The sitemap %1 is larger than %2 MB.").arg(address, megabytes(maxSitemapBytes)));
    // A server may send a .xml.gz file as it is or decompress it on the way: the bytes tell.
    if (isGzip(response.body))
        co_return gunzip(response.body, address);
    co_return std::move(response.body);
}

QCoro::Task<SitemapImport> SitemapReader::readAll(std::shared_ptr<HttpSession> session, QUrl url, CancelToken cancel,
                                                  Progress progress)
{
    // Only an http or https URL with a host is accepted. That host also decides which child
    // sitemaps and pages are kept.
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http") || url.host().isEmpty())
        throw MessageError(QStringLiteral("“%1” is not an HTTP or HTTPS sitemap address.").arg(url.toString()));
    SitemapImport result;
    QSet<QString> seenAddresses;
    // Seeded with the starting sitemap, so an index that lists it does not cause it to be read
    // again.
    QSet<QString> seenSitemaps{absolute(url)};
    struct Pending
    {
        QUrl url;
        int depth;
    };
    std::deque<Pending> pending{{url, 0}};
    // Sitemaps found so far, including the first. It is the total passed to progress and the value
    // capped by maxSitemaps.
    int known = 1;
    bool first = true;
    bool full = false;
    while (!pending.empty() && !full) {
        const Pending next = pending.front();
        pending.pop_front();
        const QString address = absolute(next.url);
        Document document;
        try {
            const QByteArray body = co_await fetch(session, next.url, cancel);
            document = parse(body, address);
        } catch (const CancelledError&) {
            throw;
        } catch (const Error& error) {
            // A failure of the starting sitemap fails the import. Later failures are recorded and
            // the queue goes on, with no progress call for that sitemap.
            if (first)
                throw;
            result.unreadable.append(error.description());
            continue;
        }
        first = false;
        ++result.sitemapsRead;
        if (document.skipped > 0)
            result.notices.append(QStringLiteral("The sitemap %1 lists more than %2 addresses; the rest were skipped.")
                                      .arg(address)
                                      .arg(maxAddressesPerSitemap));
        if (document.isIndex) {
            if (next.depth >= maxIndexDepth) {
                result.notices.append(
                    QStringLiteral("The sitemap index %1 is nested too deeply; its sitemaps were skipped.")
                        .arg(address));
            } else {
                // The children are read next, in the index's order, before anything listed after this index.
                std::vector<Pending> children;
                for (const QString& location : std::as_const(document.locations)) {
                    const QUrl child(location, QUrl::StrictMode);
                    // Child sitemaps are compared with the starting URL's host, not with the index
                    // that lists them.
                    if (!child.isValid() || (child.scheme() != u"https" && child.scheme() != u"http")) {
                        result.notices.append(QStringLiteral("“%1” is not a sitemap address.").arg(location));
                        continue;
                    }
                    if (!sameHost(child, url)) {
                        result.notices.append(
                            QStringLiteral("The sitemap %1 is on another host and was skipped.").arg(location));
                        continue;
                    }
                    if (seenSitemaps.contains(absolute(child)))
                        continue;
                    // The limit notice is added once, even when several indexes reach it.
                    if (known >= maxSitemaps) {
                        const QString limit = QStringLiteral("Only the first %1 sitemaps were read.").arg(maxSitemaps);
                        if (!result.notices.contains(limit))
                            result.notices.append(limit);
                        break;
                    }
                    seenSitemaps.insert(absolute(child));
                    ++known;
                    children.push_back({child, next.depth + 1});
                }
                // For example, the first index lists A and B, and A is itself an index of A1. The
                // queue is A, B, and after A it is A1, B, so A1 is read before B.
                pending.insert(pending.begin(), children.begin(), children.end());
            }
        } else {
            for (const QString& location : std::as_const(document.locations)) {
                // An entry for which validURL returns no value counts as invalid. Its normalised
                // text is what is compared and stored.
                const std::optional<QString> normalised = validURL(location);
                if (!normalised) {
                    ++result.invalidAddresses;
                    continue;
                }
                const QUrl page(*normalised);
                if (!sameHost(page, url)) {
                    ++result.otherHostAddresses;
                    // Each host is listed once, in the order first seen.
                    if (!result.otherHosts.contains(page.host()))
                        result.otherHosts.append(page.host());
                    continue;
                }
                if (seenAddresses.contains(*normalised))
                    continue;
                // Checked only when one more new address arrives, so a site with exactly
                // maxAddresses addresses gets no notice. Once set, `full` also stops the queue.
                if (result.addresses.size() >= maxAddresses) {
                    result.notices.append(QStringLiteral("Only the first %1 addresses were read.").arg(maxAddresses));
                    full = true;
                    break;
                }
                seenAddresses.insert(*normalised);
                result.addresses.append(*normalised);
            }
        }
        // Called after each sitemap that was read, with a total that may still grow as indexes add
        // children.
        if (progress)
            progress(result.sitemapsRead, known);
    }
    co_return result;
}

} // namespace larkspire
