#pragma once
// The facts the extended checks judge, gathered once from the inputs, and the checks as functions over them.

#include "audit/ExtendedChecker.h"
#include "audit/RobotsTxt.h"
#include "markup/PageScanner.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace larkspire::extended {

using Verdict = ExtendedCheck::Verdict;
using markup::Anchor;
using markup::asciiLower;
using markup::clip;
using markup::Image;
using markup::LinkTag;
using markup::Meta;
using markup::PageScan;

inline QString decodeEntities(QStringView text)
{
    return markup::decodeCharacterReferences(text);
}

struct Directives
{
    QString scope; // lower case agent, empty for every crawler
    QStringList tokens; // lower case, trimmed
    QString source; // where they were read, for evidence
};

// One link-value of an HTTP Link header (RFC 8288): the target and the parameters that matter here.
struct HeaderLink
{
    QString target;
    QStringList rel; // lower case
    QString hreflang;
};

enum class RobotsState { parsed, allowAll, disallowAll };

// What the checks read: the page as a parser reads it, the robots.txt decision for every agent and for Googlebot,
// the indexing directives of meta tags and headers, and the Link header's link-values.
struct ExtendedFacts
{
    const ExtendedInputs& in;
    const HttpResponse& page;
    PageScan scan;
    QString pageHost; // lower case
    QDateTime now;
    RobotsState robotsState = RobotsState::allowAll;
    std::optional<RobotsTxt> robots;
    QString robotsReason; // why no robots.txt decides, when none does
    bool robotsCut = false; // longer than crawlers read
    QList<AgentAccess> agents; // in the order of the agents table
    AgentAccess googlebot;
    QList<Directives> directives;
    QStringList agentMetas; // robots meta tags that name an AI agent
    QStringList noindexWordElsewhere; // meta names whose content says "noindex" without being a robots directive
    QList<HeaderLink> headerLinks;
};

ExtendedFacts gatherFacts(const ExtendedInputs& in, const HttpResponse& page, const QList<AIAgent>& agents);

QString withoutFragment(const QUrl& url);
QString hostOf(QStringView href);

// The checks' findings, in the order they are added; evidence is clipped.
class CheckList
{
public:
    QList<ExtendedCheck> checks;
    void add(const QString& group, Verdict verdict, const QString& title, const QString& detail,
             const QString& evidence)
    {
        checks.append({group, verdict, title, detail, clip(evidence, 700)});
    }
};

using Check = void (*)(const ExtendedFacts&, CheckList&);

// AI access
void aiAgentsByPurpose(const ExtendedFacts& f, CheckList& out);
void pageLevelAIDirectives(const ExtendedFacts& f, CheckList& out);
void snippetControls(const ExtendedFacts& f, CheckList& out);
void llmsTxt(const ExtendedFacts& f, CheckList& out);
// Crawlability and metadata
void headEnd(const ExtendedFacts& f, CheckList& out);
void indexing(const ExtendedFacts& f, CheckList& out);
void canonical(const ExtendedFacts& f, CheckList& out);
void titleAndDescription(const ExtendedFacts& f, CheckList& out);
void robotsTxtValidity(const ExtendedFacts& f, CheckList& out);
void jsonLdWrappers(const ExtendedFacts& f, CheckList& out);
// Further SEO checks
void imageAltText(const ExtendedFacts& f, CheckList& out);
void links(const ExtendedFacts& f, CheckList& out);
void hreflang(const ExtendedFacts& f, CheckList& out);
void documentLanguage(const ExtendedFacts& f, CheckList& out);
void viewportCharsetAndSocial(const ExtendedFacts& f, CheckList& out);
void httpStatus(const ExtendedFacts& f, CheckList& out);
void https(const ExtendedFacts& f, CheckList& out);
void redirects(const ExtendedFacts& f, CheckList& out);
void timeToFirstByte(const ExtendedFacts& f, CheckList& out);
void responseTime(const ExtendedFacts& f, CheckList& out);
void htmlWeight(const ExtendedFacts& f, CheckList& out);

} // namespace larkspire::extended
