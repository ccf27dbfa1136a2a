#include "ui/ExtendedChecksSection.h"

#include "ui/Layouts.h"
#include "ui/ViewKit.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace larkspire {

using appearance::TextStyle;

ExtendedChecksSection::ExtendedChecksSection(QWidget* parent)
    : Disclosure(QStringLiteral("Extended checks"), parent)
{
    setObjectName(QStringLiteral("extendedChecksGroup"));
    m_agentTable = new QTableWidget(0, 5, content());
    m_agentTable->setObjectName(QStringLiteral("agentTable"));
    m_agentTable->setHorizontalHeaderLabels({QStringLiteral("Agent"), QStringLiteral("Operator"),
                                             QStringLiteral("Purpose"), QStringLiteral("Access"),
                                             QStringLiteral("Deciding line")});
    m_agentTable->verticalHeader()->setVisible(false);
    m_agentTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_agentTable->setSelectionMode(QAbstractItemView::NoSelection);
    m_agentTable->setWordWrap(false);
    m_agentTable->horizontalHeader()->setStretchLastSection(true);
    m_agentTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_agentTable->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    contentLayout()->addWidget(m_agentTable);
    m_checkList = new QVBoxLayout;
    m_checkList->setSpacing(0);
    contentLayout()->addLayout(m_checkList);
    setVisible(false);
}

void ExtendedChecksSection::showChecks(const std::optional<ExtendedChecks>& checks)
{
    viewkit::syncVisible(this, checks.has_value());
    if (m_shown == checks)
        return;
    m_shown = checks;
    viewkit::clearLayout(m_checkList);
    m_agentTable->setRowCount(0);
    if (!checks)
        return;
    qsizetype blocked = 0;
    m_agentTable->setRowCount(int(checks->agents.size()));
    for (int row = 0; row < checks->agents.size(); ++row) {
        const AgentAccess& agent = checks->agents[row];
        blocked += agent.allowed ? 0 : 1;
        const QString line
            = agent.line > 0 ? QStringLiteral("line %1: %2").arg(agent.line).arg(agent.rule) : agent.rule;
        const QStringList cells{agent.token, agent.operatorName, agent.purpose,
                                agent.allowed ? QStringLiteral("allowed") : QStringLiteral("blocked"), line};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            item->setToolTip(cells[column]);
            m_agentTable->setItem(row, column, item);
        }
    }
    m_agentTable->resizeColumnsToContents();
    m_agentTable->setFixedHeight(m_agentTable->horizontalHeader()->height() + m_agentTable->verticalHeader()->length()
                                 + 2 * m_agentTable->frameWidth());
    setTitle(QStringLiteral("Extended checks (%1 of %2 AI agents blocked)").arg(blocked).arg(checks->agents.size()));

    QWidget* box = content();
    QString group;
    for (const ExtendedCheck& check : checks->checks) {
        if (check.group != group) {
            group = check.group;
            QLabel* heading = viewkit::label(group, TextStyle::headline, box);
            heading->setContentsMargins(0, 10, 0, 2);
            m_checkList->addWidget(heading);
        }
        auto* entry = new QWidget(box);
        entry->setObjectName(QStringLiteral("extendedCheckEntry"));
        auto* lines = new QVBoxLayout(entry);
        lines->setContentsMargins(0, 5, 0, 5);
        lines->setSpacing(4);
        QLabel* title = viewkit::label(ExtendedCheck::rawValue(check.verdict) + QStringLiteral(": ") + check.title,
                                       TextStyle::body, entry);
        appearance::setBold(title);
        lines->addWidget(title);
        lines->addWidget(viewkit::label(check.detail, TextStyle::body, entry, true));
        lines->addWidget(
            viewkit::label(QStringLiteral("Evidence: ") + check.evidence, TextStyle::caption, entry, true));
        m_checkList->addWidget(entry);
        m_checkList->addWidget(viewkit::divider(Qt::Horizontal, box));
    }
}

} // namespace larkspire
