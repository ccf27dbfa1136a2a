#pragma once

#include "audit/ExtendedChecks.h"
#include "ui/Disclosure.h"

#include <optional>

class QPushButton;
class QTableWidget;
class QVBoxLayout;

namespace larkspire {

// The page view's "Extended checks": the AI agents as a compact table (agent, access, the deciding line, purpose,
// operator), blocked agents first and those that no rule names folded behind a count; then the checks, problems
// and warnings first with the summary's marks, the rest by group. Hidden while the page has none.
class ExtendedChecksSection : public viewkit::Disclosure
{
    Q_OBJECT
public:
    explicit ExtendedChecksSection(QWidget* parent = nullptr);

    enum Column { agentColumn, accessColumn, lineColumn, purposeColumn, operatorColumn };

    // Rebuilds only when the shown record differs.
    void showChecks(const std::optional<ExtendedChecks>& checks);
    QTableWidget* agentTable() const { return m_agentTable; }
    // Shows or folds the agents that no rule names ("35 more agents may fetch this page").
    QPushButton* moreAgentsButton() const { return m_moreAgents; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showFolded(bool shown);
    void fitColumns();

    QTableWidget* m_agentTable = nullptr;
    QPushButton* m_moreAgents = nullptr;
    QVBoxLayout* m_checkList = nullptr;
    std::optional<ExtendedChecks> m_shown;
    QList<int> m_foldedRows;
    bool m_foldedShown = false;
};

} // namespace larkspire
