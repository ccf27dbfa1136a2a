#pragma once

#include "audit/AuditResult.h"
#include "audit/ExtendedChecks.h"
#include "audit/Finding.h"
#include "core/Error.h"
#include "core/Http.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>

namespace larkspire {

// Audits one web page for technical SEO signals: fetches the page once, then the site's /robots.txt and
// /sitemap.xml, and turns what it sees into findings. Reads the initial HTML only.
class AuditEngine
{
public:
    class AuditError : public Error
    {
    public:
        enum class Kind { invalidURL, badResponse, tooLarge };

        explicit AuditError(Kind kind)
            : errorKind(kind)
        { }
        Kind kind() const { return errorKind; }
        bool operator==(const AuditError& other) const { return errorKind == other.errorKind; }
        QString description() const override;

    private:
        Kind errorKind;
    };

    static constexpr qint64 maxPageBytes = 5'000'000;
    static constexpr qint64 maxRobotsBytes = 250'000;
    static QByteArray userAgent();

    // The URL to fetch for `input`, and the text it was parsed from.
    struct Target
    {
        QUrl url;
        QString text;
    };

    AuditEngine();

    // One audit; fails with AuditError or with the TransportError of the page request.
    QCoro::Task<AuditResult> run(QString input) const;

    struct ExtendedAudit
    {
        AuditResult audit;
        ExtendedChecks extended;
    };
    // The same audit, word for word, and the extended checks from the same fetches plus /llms.txt.
    QCoro::Task<ExtendedAudit> runExtended(QString input) const;

    // The parts of a run that need no network, so that they can be checked from bytes alone.

    // "https://" is put in front of a text without "://"; throws invalidURL for what cannot be audited.
    static Target target(const QString& input);
    // The final URL text: the typed text when no redirect happened, so that it reads as the user wrote it.
    static QString finalUrlText(const Target& target, const QUrl& responseUrl);
    // scheme://host/ of the final URL (https and the requested host when it lacks them); throws invalidURL.
    static QUrl siteRoot(const QUrl& finalUrl, const QUrl& requestedUrl);
    // The findings of the checks on the page response (status to meta description), in order.
    static QList<Finding> pageFindings(const HttpResponse& page, const QString& finalUrl);
    static Finding robotsFinding(const HttpResponse& response, const QString& robotsUrl);
    static Finding robotsFailure(const QString& errorDescription, const QString& robotsUrl);
    static Finding sitemapFinding(const HttpResponse& response, const QString& sitemapUrl);
    static Finding sitemapFailure(const QString& errorDescription, const QString& sitemapUrl);

private:
    static QCoro::Task<AuditResult> auditOnly(std::shared_ptr<HttpSession> session, QString input);
    static QCoro::Task<ExtendedAudit> audit(std::shared_ptr<HttpSession> session, QString input, bool extended);

    std::shared_ptr<HttpSession> session;
};

} // namespace larkspire
