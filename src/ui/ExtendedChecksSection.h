#pragma once

#include "audit/ExtendedChecks.h"
#include "ui/Disclosure.h"

#include <optional>

class QTableWidget;
class QVBoxLayout;

namespace larkspire {

// The page view's "Extended checks": the AI agents as a compact table (agent, operator, purpose, allowed or
// blocked, the deciding line), then the other checks by group. Hidden while the page has none.
class ExtendedChecksSection : public viewkit::Disclosure
{
    Q_OBJECT
public:
    explicit ExtendedChecksSection(QWidget* parent = nullptr);

    // Rebuilds only when the shown record differs.
    void showChecks(const std::optional<ExtendedChecks>& checks);
    QTableWidget* agentTable() const { return m_agentTable; }

private:
    QTableWidget* m_agentTable = nullptr;
    QVBoxLayout* m_checkList = nullptr;
    std::optional<ExtendedChecks> m_shown;
};

} // namespace larkspire
