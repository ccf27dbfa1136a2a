/*
 * Titled block that shows one saved SchemaReview, or its absence, in an inner layout rebuilt
 * between two fixed captions. showReview compares the review with m_shown and skips the rebuild
 * when the content matches. m_shown is an optional of an optional, so "never built" differs from
 * "built with no review". resetShown empties it so the next call always rebuilds.
 */
#include "ui/SchemaBlock.h"

#include "report/Dates.h"
#include "ui/FindingRow.h"
#include "ui/ViewKit.h"

#include <QVBoxLayout>

namespace larkspire {

using appearance::TextStyle;

bool SchemaBlock::sameReview(const std::optional<SchemaReview>& a, const std::optional<SchemaReview>& b)
{
    // Equal when both are empty, or both are present with the same content. sameContent is reached
    // only when a holds a value, and then b does too.
    return a.has_value() == b.has_value() && (!a || a->sameContent(*b));
}

SchemaBlock::SchemaBlock(QWidget* parent)
    : TitledBlock(QStringLiteral("Schema & page-content consistency — manual only"), 10, parent)
{
    setObjectName(QStringLiteral("schemaBox"));
    column()->addWidget(viewkit::secondaryLabel(
        QStringLiteral("Detect JSON-LD, Microdata and RDFa in the initial HTML. Compare structured-data claims against "
                       "page text with local AI when requested."),
        TextStyle::caption, this));
    // Only this layout is cleared and refilled; the captions above and below it stay.
    m_result = new QVBoxLayout;
    m_result->setSpacing(10);
    column()->addLayout(m_result);
    column()->addWidget(
        viewkit::secondaryLabel(QStringLiteral("Missing evidence is not proof of a contradiction. JavaScript-injected "
                                               "schema and rendered page content are not inspected."),
                                TextStyle::caption, this));
}

void SchemaBlock::showReview(const std::optional<SchemaReview>& review)
{
    // Empty m_shown always builds. An empty review after an empty review is skipped.
    if (m_shown && sameReview(*m_shown, review))
        return;
    // Stored before building, so the early returns below still record what is shown.
    m_shown = review;
    const viewkit::QuietRebuild quiet(this);
    viewkit::clearLayout(m_result);
    // An absent review shows a single placeholder line.
    if (!review) {
        m_result->addWidget(
            viewkit::secondaryLabel(QStringLiteral("No schema check saved yet."), TextStyle::body, this));
        return;
    }
    const SchemaReview& check = *review;
    // The header line ends with the comparing model's name when the AI comparison ran, or
    // "Detection only" when it did not.
    m_result->addWidget(viewkit::secondaryLabel(QStringLiteral("Checked ") + dates::defaultDateTime(check.checkedAt)
                                                    + QStringLiteral(" • HTTP HTML snapshot • ")
                                                    + (check.comparedWithModel
                                                           ? QStringLiteral("Compared with ") + *check.comparedWithModel
                                                           : QStringLiteral("Detection only")),
                                                TextStyle::caption, this));
    // The model's reading is selectable so it can be copied.
    if (check.modelRead) {
        QLabel* read = viewkit::secondaryLabel(*check.modelRead, TextStyle::caption, this, viewkit::Selectable::yes);
        read->setObjectName(QStringLiteral("schemaReadNote"));
        m_result->addWidget(read);
    }
    // Chained arg() calls fill %1, %2 and %3 in order. For example, counts of 2, 0 and 1 read
    // "JSON-LD: 2 block(s) • Microdata: 0 item(s) • RDFa: 1 typed item(s)".
    QLabel* counts
        = viewkit::label(QStringLiteral("JSON-LD: %1 block(s) • Microdata: %2 item(s) • RDFa: %3 typed item(s)")
                             .arg(check.jsonLDBlocks)
                             .arg(check.microdataCount)
                             .arg(check.rdfaCount),
                         TextStyle::body, this);
    appearance::setBold(counts);
    m_result->addWidget(counts);
    // The types line appears only when at least one type was found.
    if (!check.types.isEmpty())
        m_result->addWidget(viewkit::label(QStringLiteral("Types: ") + check.types.join(QStringLiteral(", ")),
                                           TextStyle::body, this, viewkit::Selectable::yes));
    // With no findings, the block ends with a caution instead of an empty list.
    if (check.findings.isEmpty()) {
        m_result->addWidget(viewkit::label(QStringLiteral("No findings from this check. This does not establish "
                                                          "that schema is complete or eligible for rich results."),
                                           TextStyle::body, this));
        return;
    }
    for (const SchemaFinding& finding : check.findings) {
        // Each row is titled with the finding's level and title, with its detail beneath.
        auto* row = new FindingRow(SchemaFinding::rawValue(finding.level) + QStringLiteral(": ") + finding.title,
                                   finding.detail, {QMargins(8, 8, 8, 8), 5, std::nullopt}, this);
        // The evidence line is added only when the finding carries evidence.
        if (!finding.evidence.isEmpty())
            row->addLine(QStringLiteral("Evidence: ") + finding.evidence, TextStyle::caption,
                         FindingRow::Tone::secondary);
        m_result->addWidget(row);
    }
}

} // namespace larkspire
