/*
 * Shows an audit's findings under a disclosure whose title is set only once an audit arrives. The
 * constructor builds a severity picker above an empty list. A user's pick is not applied here: it
 * is emitted as severityChosen, and the owner answers by calling showFindings with the new filter.
 * showFindings keeps the picker in step on every call but rebuilds the rows only when the audit or
 * filter differs from the remembered Source, which resetShown clears.
 */
#include "ui/FindingsSection.h"

#include "ui/FindingRow.h"
#include "ui/Layouts.h"
#include "ui/ViewKit.h"
#include "ui/WheelGuard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace larkspire {

using appearance::TextStyle;

FindingsSection::FindingsSection(QWidget* parent)
    : Disclosure(QString(), parent)
{
    setObjectName(QStringLiteral("findingsGroup"));
    auto* filterRow = new QHBoxLayout;
    filterRow->setSpacing(8);
    auto* severityLabel = viewkit::label(QStringLiteral("Severity"), TextStyle::body, content());
    severityLabel->setWordWrap(false);
    severityLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_severityPicker = new QComboBox(content());
    m_severityPicker->setObjectName(QStringLiteral("severityPicker"));
    WheelGuard::guard(m_severityPicker);
    // The "All" entry carries empty data. Every other entry carries the severity's raw value as
    // its data, which the activated handler decodes back.
    m_severityPicker->addItem(QStringLiteral("All"), QString());
    for (Finding::Severity each : Finding::allSeverities())
        m_severityPicker->addItem(Finding::rawValue(each), Finding::rawValue(each));
    severityLabel->setBuddy(m_severityPicker);
    // Caps label and picker together at 240 px: a label hint of 52 and a spacing of 8 leave the
    // picker at most 180.
    m_severityPicker->setMaximumWidth(240 - severityLabel->sizeHint().width() - filterRow->spacing());
    filterRow->addWidget(severityLabel);
    filterRow->addWidget(m_severityPicker, 1);
    filterRow->addStretch(100);
    contentLayout()->addLayout(filterRow);
    contentLayout()->addSpacing(6);
    m_list = new QVBoxLayout;
    m_list->setSpacing(0);
    contentLayout()->addLayout(m_list);
    // activated fires only on the user's choice, not when showFindings sets the index, so syncing
    // the picker never echoes back as a new choice.
    connect(m_severityPicker, &QComboBox::activated, this, [this](int index) {
        emit severityChosen(Finding::severityFromRaw(m_severityPicker->itemData(index).toString()));
    });
}

void FindingsSection::showFindings(const std::optional<AuditResult>& audit,
                                   const std::optional<Finding::Severity>& filter)
{
    viewkit::syncVisible(this, audit.has_value());
    if (!audit)
        return;
    setTitle(QStringLiteral("Technical findings (%1)").arg(audit->findings.size()));
    viewkit::syncComboValue(m_severityPicker, filter ? Finding::rawValue(*filter) : QString());

    Source source{audit, filter};
    // Compares the whole audit by value. An unchanged audit and filter keep the existing row
    // widgets instead of rebuilding them.
    if (m_shown == source)
        return;
    m_shown = std::move(source);
    const viewkit::QuietRebuild quiet(content());
    viewkit::clearLayout(m_list);
    for (const Finding& finding : audit->findings) {
        if (filter && finding.severity != *filter)
            continue;
        auto* row = new FindingRow(Finding::rawValue(finding.severity) + QStringLiteral(": ") + finding.title,
                                   finding.detail, {QMargins(0, 5, 0, 5), 5, std::nullopt}, content());
        row->setObjectName(QStringLiteral("findingEntry"));
        row->addLine(QStringLiteral("Recommendation: ") + finding.recommendation, TextStyle::body,
                     FindingRow::Tone::secondary);
        if (!finding.evidence.isEmpty())
            row->addLine(QStringLiteral("Evidence: ") + finding.evidence, TextStyle::caption,
                         FindingRow::Tone::primary);
        m_list->addWidget(row);
        // A divider follows every row, the last one included.
        m_list->addWidget(viewkit::divider(Qt::Horizontal, content()));
    }
}

} // namespace larkspire
