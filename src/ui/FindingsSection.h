#pragma once

#include "audit/AuditResult.h"
#include "ui/Disclosure.h"

#include <optional>

class QComboBox;
class QVBoxLayout;

namespace larkspire {

// The page view's "Technical findings": the audit's findings, all or those of one severity, each with its
// recommendation and evidence. Hidden while the page has no audit.
class FindingsSection : public viewkit::Disclosure
{
    Q_OBJECT
public:
    explicit FindingsSection(QWidget* parent = nullptr);

    // Rebuilds the list only when the audit or the filter differs; the title counts every finding.
    void showFindings(const std::optional<AuditResult>& audit, const std::optional<Finding::Severity>& filter);
    // Another page: built afresh.
    void resetShown() { m_shown.reset(); }
    QComboBox* severityPicker() const { return m_severityPicker; }

signals:
    // The user picked a severity, or none for all.
    void severityChosen(std::optional<Finding::Severity> severity);

private:
    struct Source
    {
        std::optional<AuditResult> audit;
        std::optional<Finding::Severity> filter;
        bool operator==(const Source&) const = default;
    };

    QComboBox* m_severityPicker = nullptr;
    QVBoxLayout* m_list = nullptr;
    std::optional<Source> m_shown;
};

} // namespace larkspire
