#pragma once

#include "core/Cancel.h"
#include "core/Http.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace larkspire {

// What reading a site's sitemap gave: the page addresses of the sitemap's own host, in sitemap order and
// each once, and what was left out.
struct SitemapImport
{
    QStringList addresses; // normalised by the page address rule
    int otherHostAddresses = 0; // skipped: on another host than the sitemap's
    QStringList otherHosts; // those hosts, each once, in the order met
    int invalidAddresses = 0; // skipped: refused by the page address rule
    int sitemapsRead = 0;
    QStringList unreadable; // one sentence per child sitemap that could not be read
    QStringList notices; // one sentence per limit reached and per sitemap skipped
};

// Reads a sitemap, or a sitemap index and its children, over HTTP: gzip by name (".xml.gz") or by content,
// the sitemaps.org bounds, the same session rules as every other fetch. Fetches one sitemap at a time.
class SitemapReader
{
public:
    static constexpr qsizetype maxAddressesPerSitemap = 50'000; // sitemaps.org
    static constexpr qint64 maxSitemapBytes = 52'428'800; // 50 MB decompressed, sitemaps.org
    static constexpr int maxSitemaps = 1'000;
    // Addresses offered from one import at most: the sheet lists them all and a project holds far fewer.
    static constexpr qsizetype maxAddresses = 100'000;
    // An index that lists indexes is followed this deep, no deeper.
    static constexpr int maxIndexDepth = 3;

    struct Document
    {
        bool isIndex = false;
        QStringList locations; // the <loc> texts, trimmed, at most maxAddressesPerSitemap
        qsizetype skipped = 0; // <loc> entries past maxAddressesPerSitemap
    };

    // The default sitemap of the site a page address belongs to: scheme://host[:port]/sitemap.xml.
    static QUrl defaultSitemap(const QString& pageAddress);
    // Reads the XML of one sitemap; throws MessageError naming `address` when it is not well-formed or
    // neither a urlset nor a sitemapindex.
    static Document parse(const QByteArray& xml, const QString& address);
    static bool isGzip(QByteArrayView data);
    // Decompresses gzip (concatenated members too) up to maxSitemapBytes; throws MessageError past it or
    // on broken data.
    static QByteArray gunzip(QByteArrayView data, const QString& address);

    SitemapReader();
    // For tests: a session of one's own (trusted certificates, private-address rule).
    explicit SitemapReader(std::shared_ptr<HttpSession> session);

    // Called after each sitemap read: how many were read and how many are known so far.
    using Progress = std::function<void(int read, int known)>;

    // Reads the sitemap at `url` and, for an index, its children. Throws MessageError (or TransportError,
    // CancelledError) when the first sitemap cannot be read; a child that cannot be read becomes a problem.
    QCoro::Task<SitemapImport> read(QUrl url, CancelToken cancel = {}, Progress progress = {}) const;

    // The bytes of one sitemap, fetched and decompressed; throws as above.
    static QCoro::Task<QByteArray> fetch(std::shared_ptr<HttpSession> session, QUrl url, CancelToken cancel);

private:
    static QCoro::Task<SitemapImport> readAll(std::shared_ptr<HttpSession> session, QUrl url, CancelToken cancel,
                                              Progress progress);
    std::shared_ptr<HttpSession> session;
};

} // namespace larkspire
