/*
 * Two-column summary of one PageRecord: the left column lists what works and the right what needs
 * attention, drawn from the audit, the AI report, the schema review and the extended checks.
 * showPage gathers those four into a Source and compares it with the last one shown, rebuilding
 * both columns only when it differs. addWorking and addNeedingAttention fill one column each.
 * addQualification adds any extended-check note under a finding in either column.
 */
#include "ui/SummaryBlock.h"

#include "audit/ExtendedNotes.h"
#include "projects/PageRecord.h"
#include "ui/ClampedLabel.h"
#include "ui/SchemaBlock.h"
#include "ui/ViewKit.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace larkspire {

using appearance::TextStyle;

bool SummaryBlock::Source::operator==(const Source& other) const
{
    // The schema review is compared by content through sameReview; the other three use their own
    // equality.
    return audit == other.audit && report == other.report && SchemaBlock::sameReview(schema, other.schema)
        && extended == other.extended;
}

SummaryBlock::SummaryBlock(QWidget* parent)
    : TitledBlock(QStringLiteral("Page analysis summary"), 10, parent)
{
    setObjectName(QStringLiteral("summaryBox"));
    auto* columns = new QHBoxLayout;
    columns->setSpacing(16);
    m_left = new QVBoxLayout;
    m_right = new QVBoxLayout;
    for (QVBoxLayout* side : {m_left, m_right})
        side->setSpacing(8);
    columns->addLayout(m_left, 1);
    columns->addWidget(viewkit::divider(Qt::Vertical, this));
    columns->addLayout(m_right, 1);
    column()->addLayout(columns);
}

void SummaryBlock::showPage(const PageRecord& page)
{
    // Only these four parts of the page feed the summary, so changes elsewhere in the record cause
    // no rebuild.
    Source source{page.audit, page.aiReport, page.schemaReview, page.extendedChecks};
    if (m_shown == source)
        return;
    m_shown = std::move(source);
    const viewkit::QuietRebuild quiet(this);
    // Both columns are emptied before either is refilled, so no widgets from the previous page
    // remain.
    viewkit::clearLayout(m_left);
    viewkit::clearLayout(m_right);
    addWorking(page);
    addNeedingAttention(page);
    // Both columns start at the top. A stretch below rather than a top-aligned column: an aligned
    // layout is given no more height than its preferred size, which wrapped lines can exceed.
    m_left->addStretch(1);
    m_right->addStretch(1);
}

void SummaryBlock::addTitle(QVBoxLayout* side, const QString& text)
{
    QLabel* title = viewkit::label(text, TextStyle::body, this);
    appearance::setBold(title);
    side->addWidget(title);
}

void SummaryBlock::addQualification(QVBoxLayout* side, const Finding& finding, const PageRecord& page)
{
    // Where the extended checks know better, the finding keeps its words and says so beneath them.
    if (!page.extendedChecks)
        return;
    // A note is added only when the extended checks return one for this finding.
    if (const auto note = extendedNotes::qualification(finding, *page.extendedChecks)) {
        QLabel* label = viewkit::colouredLabel(*note, TextStyle::caption, appearance::orange(), this);
        label->setObjectName(QStringLiteral("findingQualification"));
        // Under the finding's words, past its symbol.
        label->setContentsMargins(QFontMetrics(appearance::font(TextStyle::body, font())).ascent() + 6, 0, 0, 0);
        side->addWidget(label);
    }
}

void SummaryBlock::addWorking(const PageRecord& page)
{
    m_left->addWidget(viewkit::symbolLine(Symbol::checkmarkCircleFill, QStringLiteral("What's working"),
                                          TextStyle::headline, appearance::green(), this));
    bool anyPassed = false;
    if (page.audit) {
        // Only passed findings count as working, and each is followed by its qualification, if
        // any.
        for (const Finding& finding : page.audit->findings) {
            if (finding.severity != Finding::Severity::passed)
                continue;
            anyPassed = true;
            m_left->addWidget(
                viewkit::symbolLine(Symbol::checkmark, finding.title, TextStyle::body, appearance::green(), this));
            addQualification(m_left, finding, page);
        }
    }
    if (page.aiReport) {
        addTitle(m_left, QStringLiteral("Content understanding"));
        auto* understanding = new ClampedLabel(5, this);
        understanding->setFont(appearance::font(TextStyle::caption, font()));
        understanding->setText(page.aiReport->businessUnderstanding);
        m_left->addWidget(understanding);
    }
    // Any structured data of the three kinds counts. For example, counts of 0, 0 and 1 still show
    // the line.
    const bool structuredData = page.schemaReview
        && page.schemaReview->jsonLDBlocks + page.schemaReview->microdataCount + page.schemaReview->rdfaCount > 0;
    if (structuredData)
        m_left->addWidget(viewkit::symbolLine(Symbol::checkmark, QStringLiteral("Structured data detected"),
                                              TextStyle::body, appearance::green(), this));
    // The placeholder depends only on passed findings and the AI report. The structured-data line
    // does not count here.
    if (!anyPassed && !page.aiReport)
        m_left->addWidget(
            viewkit::secondaryLabel(QStringLiteral("No confirmed positives yet."), TextStyle::body, this));
}

void SummaryBlock::addNeedingAttention(const PageRecord& page)
{
    m_right->addWidget(viewkit::symbolLine(Symbol::triangleFill, QStringLiteral("Needs attention"), TextStyle::headline,
                                           appearance::orange(), this));
    // Issues use the outlined triangle unless a caller passes another symbol.
    auto addIssue = [this](const QString& text, Symbol symbol = Symbol::triangle) {
        m_right->addWidget(viewkit::symbolLine(symbol, text, TextStyle::body, appearance::orange(), this));
    };
    bool anyIssue = false;
    if (page.audit) {
        for (const Finding& finding : page.audit->findings) {
            // Every severity other than passed is listed here, so each audit finding appears in
            // exactly one column.
            if (finding.severity == Finding::Severity::passed)
                continue;
            anyIssue = true;
            addIssue(finding.title);
            addQualification(m_right, finding, page);
        }
    }
    // Without an AI report, the list of gaps is empty and its section is skipped.
    const QStringList gaps = page.aiReport ? page.aiReport->contentGaps : QStringList();
    if (!gaps.isEmpty()) {
        addTitle(m_right, QStringLiteral("Content gaps"));
        for (const QString& gap : gaps)
            addIssue(gap);
        // A caution follows the AI-suggested gaps.
        m_right->addWidget(
            viewkit::secondaryLabel(QStringLiteral("AI suggestions should be verified against existing page content."),
                                    TextStyle::caption, this));
    }
    const bool schemaFindings = page.schemaReview && !page.schemaReview->findings.isEmpty();
    if (schemaFindings) {
        // Only the titles of the schema findings are listed here.
        addTitle(m_right, QStringLiteral("Schema findings"));
        for (const SchemaFinding& finding : page.schemaReview->findings)
            addIssue(finding.title);
    }
    const QList<ExtendedCheck> extendedIssues
        = page.extendedChecks ? extendedNotes::needingAttention(*page.extendedChecks) : QList<ExtendedCheck>();
    if (!extendedIssues.isEmpty()) {
        addTitle(m_right, QStringLiteral("Extended checks"));
        for (const ExtendedCheck& check : extendedIssues)
            addIssue(check.title,
                     check.verdict == ExtendedCheck::Verdict::problem ? Symbol::triangleFill : Symbol::triangle);
    }
    // The placeholder shows only when none of the four sources produced an entry in this column.
    if (!anyIssue && gaps.isEmpty() && !schemaFindings && extendedIssues.isEmpty())
        m_right->addWidget(
            viewkit::secondaryLabel(QStringLiteral("No issues reported by completed checks."), TextStyle::body, this));
}

} // namespace larkspire
