#pragma once

#include "audit/ExtendedChecks.h"
#include "core/Http.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace larkspire {

// One entry of the AI agents table (src/audit/ai-agents.json).
struct AIAgent
{
    QString token;
    QString operatorName;
    QString purpose;
};

// The answer to one of the site-root fetches (robots.txt, llms.txt): a response, or the error that ended it.
struct SiteFileFetch
{
    std::optional<HttpResponse> response;
    QString error; // the transport error's description when there is no response
};

// What the extended checks are computed from: the audit's own fetches plus /llms.txt.
struct ExtendedInputs
{
    QUrl requestedUrl;
    QUrl finalUrl;
    QString finalUrlText; // as the audit records it
    const HttpResponse* page = nullptr;
    qint64 responseMilliseconds = -1; // from the request to the whole page, -1 when not measured
    qint64 firstByteMilliseconds = -1; // from the request to the first byte of the answer, -1 when not measured
    int redirects = 0; // redirects followed to reach the page
    SiteFileFetch robots;
    SiteFileFetch llms;
};

// Computes the extended checks from bytes alone; nothing is fetched.
class ExtendedChecker
{
public:
    static const QList<AIAgent>& agents();
    static ExtendedChecks check(const ExtendedInputs& inputs);
};

} // namespace larkspire
