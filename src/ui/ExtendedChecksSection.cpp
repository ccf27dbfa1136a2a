#include "ui/ExtendedChecksSection.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace larkspire {

using viewkit::TextStyle;

ExtendedChecksSection::ExtendedChecksSection(QWidget* parent)
    : Disclosure(QStringLiteral("Extended checks"), parent)
{
    setObjectName(QStringLiteral("extendedChecksGroup"));
    agents = new QTableWidget(0, 5, content());
    agents->setObjectName(QStringLiteral("agentTable"));
    agents->setHorizontalHeaderLabels({QStringLiteral("Agent"), QStringLiteral("Operator"), QStringLiteral("Purpose"),
                                       QStringLiteral("Access"), QStringLiteral("Deciding line")});
    agents->verticalHeader()->setVisible(false);
    agents->setEditTriggers(QAbstractItemView::NoEditTriggers);
    agents->setSelectionMode(QAbstractItemView::NoSelection);
    agents->setWordWrap(false);
    agents->horizontalHeader()->setStretchLastSection(true);
    agents->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    agents->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    contentLayout()->addWidget(agents);
    checkList = new QVBoxLayout;
    checkList->setSpacing(0);
    contentLayout()->addLayout(checkList);
    setVisible(false);
}

void ExtendedChecksSection::showChecks(const std::optional<ExtendedChecks>& checks)
{
    viewkit::syncVisible(this, checks.has_value());
    if (shown == checks)
        return;
    shown = checks;
    viewkit::clearLayout(checkList);
    agents->setRowCount(0);
    if (!checks)
        return;
    qsizetype blocked = 0;
    agents->setRowCount(int(checks->agents.size()));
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
            agents->setItem(row, column, item);
        }
    }
    agents->resizeColumnsToContents();
    agents->setFixedHeight(agents->horizontalHeader()->height() + agents->verticalHeader()->length()
                           + 2 * agents->frameWidth());
    setTitle(QStringLiteral("Extended checks (%1 of %2 AI agents blocked)").arg(blocked).arg(checks->agents.size()));

    QWidget* box = content();
    QString group;
    for (const ExtendedCheck& check : checks->checks) {
        if (check.group != group) {
            group = check.group;
            QLabel* heading = viewkit::label(group, TextStyle::headline, box);
            heading->setContentsMargins(0, 10, 0, 2);
            checkList->addWidget(heading);
        }
        auto* entry = new QWidget(box);
        entry->setObjectName(QStringLiteral("extendedCheckEntry"));
        auto* lines = new QVBoxLayout(entry);
        lines->setContentsMargins(0, 5, 0, 5);
        lines->setSpacing(4);
        QLabel* title = viewkit::label(ExtendedCheck::rawValue(check.verdict) + QStringLiteral(": ") + check.title,
                                       TextStyle::body, entry);
        viewkit::setBold(title);
        lines->addWidget(title);
        lines->addWidget(viewkit::label(check.detail, TextStyle::body, entry, true));
        lines->addWidget(
            viewkit::label(QStringLiteral("Evidence: ") + check.evidence, TextStyle::caption, entry, true));
        checkList->addWidget(entry);
        checkList->addWidget(viewkit::divider(Qt::Horizontal, box));
    }
}

} // namespace larkspire
