#pragma once

#include "core/Json.h"

#include <QList>
#include <QString>

#include <optional>

namespace larkspire {

// One observation of the extended checks, worded like an audit finding.
struct ExtendedCheck
{
    enum class Verdict { pass, warning, problem, information };

    QString group; // "AI access", "Crawlability and metadata" or "Further SEO checks"
    Verdict verdict = Verdict::information;
    QString title;
    QString detail;
    QString evidence;

    static QString rawValue(Verdict verdict); // "pass", "warning", "problem", "information"
    static std::optional<Verdict> verdictFromRaw(QStringView raw);

    Json toJson() const;
    static ExtendedCheck fromJson(const Json& object);

    bool operator==(const ExtendedCheck&) const = default;
};

// Whether one AI agent may fetch the page, and the robots.txt line that says so.
struct AgentAccess
{
    QString token; // the product token, as its operator documents it
    QString operatorName;
    QString purpose; // "model training", "AI search and retrieval" or "user-triggered fetching"
    bool allowed = true;
    int line = 0; // the deciding robots.txt line, 0 when none decided
    QString rule; // that line, or why no line decided

    Json toJson() const;
    static AgentAccess fromJson(const Json& object);

    bool operator==(const AgentAccess&) const = default;
};

// The second record of an audit: what the fixed audit cannot say, from the same fetches plus /llms.txt.
struct ExtendedChecks
{
    QString url; // the final URL, as the audit records it
    Date date;
    QList<AgentAccess> agents; // in the order of the agents table
    QList<ExtendedCheck> checks;

    static QString groupAIAccess() { return QStringLiteral("AI access"); }
    static QString groupCrawlability() { return QStringLiteral("Crawlability and metadata"); }
    static QString groupFurther() { return QStringLiteral("Further SEO checks"); }

    Json toJson() const;
    static ExtendedChecks fromJson(const Json& object); // strict: every key required

    bool operator==(const ExtendedChecks&) const = default;
};

} // namespace larkspire
