#include "audit/ExtendedNotes.h"

#include <QRegularExpression>

namespace larkspire::extendedNotes {

namespace {

using Verdict = ExtendedCheck::Verdict;

const ExtendedCheck* checkTitled(const ExtendedChecks& extended, QLatin1StringView title)
{
    for (const ExtendedCheck& check : extended.checks) {
        if (check.title == title)
            return &check;
    }
    return nullptr;
}

// The line where the head ends, when the head-end check found metadata after it of the kind `item` starts.
std::optional<int> ignoredAfterHeadEnd(const ExtendedChecks& extended, QLatin1StringView item)
{
    const ExtendedCheck* head = checkTitled(extended, QLatin1StringView("Head end"));
    if (!head || head->verdict != Verdict::problem)
        return std::nullopt;
    // The evidence lists what is ignored: "title, meta description (line 27), canonical (line 33)".
    const QStringList ignored = head->evidence.split(QStringLiteral(", "));
    if (std::none_of(ignored.begin(), ignored.end(), [item](const QString& each) { return each.startsWith(item); }))
        return std::nullopt;
    static const QRegularExpression line(QStringLiteral("^The head ends at line (\\d+)"));
    const QRegularExpressionMatch match = line.match(head->detail);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// Whether Google or Bing reads a noindex (or none, or a past unavailable_after) on the page.
bool searchEnginesReadNoindex(const ExtendedChecks& extended)
{
    const ExtendedCheck* indexing = checkTitled(extended, QLatin1StringView("Indexing"));
    if (!indexing || indexing->verdict != Verdict::problem)
        return false;
    // The detail names each blocking directive: "noindex keeps every search engine from indexing (…)".
    static const QRegularExpression directive(QStringLiteral("(^|; )(noindex|none|unavailable_after[^;]*?) keeps "));
    return directive.match(indexing->detail).hasMatch();
}

} // namespace

std::optional<QString> qualification(const Finding& finding, const ExtendedChecks& extended)
{
    static const std::pair<QLatin1StringView, QLatin1StringView> metadata[]{
        {QLatin1StringView("Page title present"), QLatin1StringView("title")},
        {QLatin1StringView("Meta description present"), QLatin1StringView("meta description")},
        {QLatin1StringView("Canonical tag present"), QLatin1StringView("canonical")}};
    for (const auto& [title, item] : metadata) {
        if (finding.title != title)
            continue;
        if (const auto line = ignoredAfterHeadEnd(extended, item))
            return QStringLiteral("Ignored by search engines: the head ends at line %1 — see Extended checks")
                .arg(*line);
    }
    const bool noindex = searchEnginesReadNoindex(extended);
    if (finding.title == u"No obvious noindex directive" && noindex)
        return QStringLiteral("Search engines read a noindex on this page — see Extended checks");
    if (finding.title == u"Noindex directive detected" && !noindex
        && checkTitled(extended, QLatin1StringView("Indexing")))
        return QStringLiteral("Google and Bing read no noindex for this page — see Extended checks");
    return std::nullopt;
}

QList<ExtendedCheck> needingAttention(const ExtendedChecks& extended)
{
    QList<ExtendedCheck> list;
    for (const Verdict verdict : {Verdict::problem, Verdict::warning}) {
        for (const ExtendedCheck& check : extended.checks) {
            if (check.verdict == verdict)
                list.append(check);
        }
    }
    return list;
}

} // namespace larkspire::extendedNotes
