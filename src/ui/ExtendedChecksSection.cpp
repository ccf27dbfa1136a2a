/*
 * Fills the "Extended checks" disclosure from an ExtendedChecks record: showChecks sorts the
 * agents into a five-column table and adds one entry per check below it, rebuilding only when the
 * record differs from the one last shown. showFolded hides or shows the rows of agents no rule
 * names and sizes the table to its visible rows. fitColumns drops the Operator and then the
 * Purpose column when the width runs short, on each resize and each fold. The section starts
 * hidden and appears only while a record is given.
 */
#include "ui/ExtendedChecksSection.h"

#include "ui/FindingRow.h"
#include "ui/Layouts.h"
#include "ui/ViewKit.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace larkspire {

using appearance::TextStyle;
using Verdict = ExtendedCheck::Verdict;

namespace {

// An agent that no rule names and that may fetch the page says nothing a consultant acts on.
bool foldable(const AgentAccess& agent)
{
    // A line of 0 marks an agent no rule names; a blocked agent is never folded, whatever its
    // line.
    return agent.allowed && agent.line == 0;
}

QString verdictText(Verdict verdict)
{
    // Upper-cases only the first character; the rest stays as the raw value has it.
    QString text = ExtendedCheck::rawValue(verdict);
    text[0] = text[0].toUpper();
    return text;
}

} // namespace

ExtendedChecksSection::ExtendedChecksSection(QWidget* parent)
    : Disclosure(QStringLiteral("Extended checks"), parent)
{
    setObjectName(QStringLiteral("extendedChecksGroup"));
    // Zero rows and five columns, one per Column enumerator; rows are added for each record.
    m_agentTable = new QTableWidget(0, 5, content());
    m_agentTable->setObjectName(QStringLiteral("agentTable"));
    m_agentTable->setHorizontalHeaderLabels({QStringLiteral("Agent"), QStringLiteral("Access"),
                                             QStringLiteral("Deciding line"), QStringLiteral("Purpose"),
                                             QStringLiteral("Operator")});
    // No row numbers, editing, selection or scroll bars: showFolded fixes the table's height to
    // its visible rows, so it needs none.
    m_agentTable->verticalHeader()->setVisible(false);
    m_agentTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_agentTable->setSelectionMode(QAbstractItemView::NoSelection);
    m_agentTable->setWordWrap(false);
    m_agentTable->setTextElideMode(Qt::ElideRight);
    m_agentTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_agentTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QHeaderView* header = m_agentTable->horizontalHeader();
    // Every column but the deciding line fits its contents.
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The deciding line takes what is left and elides; its tooltip holds it whole.
    header->setSectionResizeMode(lineColumn, QHeaderView::Stretch);
    contentLayout()->addWidget(m_agentTable);
    m_moreAgents = new QPushButton(content());
    m_moreAgents->setObjectName(QStringLiteral("moreAgents"));
    m_moreAgents->setFlat(true);
    // Its checked state is whether the folded agents are shown; toggled drives showFolded.
    m_moreAgents->setCheckable(true);
    contentLayout()->addWidget(m_moreAgents, 0, Qt::AlignLeft);
    connect(m_moreAgents, &QPushButton::toggled, this, &ExtendedChecksSection::showFolded);
    // The check entries live in their own layout below the table and button, so clearing it leaves
    // the table alone.
    m_checkList = new QVBoxLayout;
    m_checkList->setSpacing(0);
    contentLayout()->addLayout(m_checkList);
    // Hidden until showChecks receives a record.
    setVisible(false);
}

void ExtendedChecksSection::showChecks(const std::optional<ExtendedChecks>& checks)
{
    // Visibility is synced before the equality test, so a repeated null still keeps the section
    // hidden.
    viewkit::syncVisible(this, checks.has_value());
    // Skipping an equal record keeps the fold button's state and the current widgets through a
    // refresh with the same data.
    if (m_shown == checks)
        return;
    m_shown = checks;
    // The previous record's entries, rows and folded indices go before the early return, so a null
    // record leaves the section empty as well as hidden.
    viewkit::clearLayout(m_checkList);
    m_agentTable->setRowCount(0);
    m_foldedRows.clear();
    if (!checks)
        return;

    // Blocked agents first, then those a rule allows, then those no rule names; the table's order within each.
    QList<const AgentAccess*> ordered;
    for (const bool blocked : {true, false}) {
        for (const AgentAccess& agent : checks->agents) {
            if (!agent.allowed == blocked && !foldable(agent))
                ordered.append(&agent);
        }
    }
    for (const AgentAccess& agent : checks->agents) {
        if (foldable(agent))
            ordered.append(&agent);
    }
    // Blocked agents are counted while rows are filled, for the title.
    qsizetype blocked = 0;
    m_agentTable->setRowCount(int(ordered.size()));
    for (int row = 0; row < ordered.size(); ++row) {
        const AgentAccess& agent = *ordered[row];
        blocked += agent.allowed ? 0 : 1;
        const QString line
            = agent.line > 0 ? QStringLiteral("line %1: %2").arg(agent.line).arg(agent.rule) : agent.rule;
        const QStringList cells{agent.token, agent.allowed ? QStringLiteral("allowed") : QStringLiteral("blocked"),
                                line, agent.purpose, agent.operatorName};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            // Each cell's tooltip holds its full text, since the table elides and does not wrap.
            item->setToolTip(cells[column]);
            // Only the Access cell is coloured: green when allowed, orange when blocked.
            if (column == accessColumn)
                item->setForeground(agent.allowed ? appearance::green() : appearance::orange());
            m_agentTable->setItem(row, column, item);
        }
        // Foldable agents were ordered last, so their indices form the table's tail; showFolded
        // hides rows by these indices.
        if (foldable(agent))
            m_foldedRows.append(row);
    }
    // The button shows only when there is something to fold.
    m_moreAgents->setVisible(!m_foldedRows.isEmpty());
    {
        // Unchecking with signals blocked avoids a toggled call mid-rebuild; the showFolded(false)
        // call right after applies the folded state directly: hidden rows, the button's text and
        // the table's height.
        const QSignalBlocker quiet(m_moreAgents);
        m_moreAgents->setChecked(false);
    }
    showFolded(false);
    // Blocked agents are counted against all agents, folded ones included; e.g. 2 blocked of 40
    // reads "Extended checks (2 of 40 AI agents blocked)".
    setTitle(QStringLiteral("Extended checks (%1 of %2 AI agents blocked)").arg(blocked).arg(checks->agents.size()));

    QWidget* box = content();
    auto addEntry = [this, box](const ExtendedCheck& check) {
        // Problems and warnings both count as issues and are drawn orange; a pass is green and any
        // other verdict takes the secondary colour.
        const bool issue = check.verdict == Verdict::problem || check.verdict == Verdict::warning;
        const Symbol symbol = check.verdict == Verdict::problem ? Symbol::triangleFill
            : check.verdict == Verdict::warning                 ? Symbol::triangle
            : check.verdict == Verdict::pass                    ? Symbol::checkmark
                                                                : Symbol::checkmarkCircle;
        const QColor colour = issue          ? appearance::orange()
            : check.verdict == Verdict::pass ? appearance::green()
                                             : appearance::secondaryColour(palette());
        auto* row = new FindingRow(verdictText(check.verdict) + QStringLiteral(": ") + check.title, check.detail,
                                   {QMargins(0, 5, 0, 5), 4, FindingRow::Mark{symbol, colour}}, box);
        row->setObjectName(QStringLiteral("extendedCheckEntry"));
        // Each entry ends with its evidence line in the caption style, then a divider.
        row->addLine(QStringLiteral("Evidence: ") + check.evidence, TextStyle::caption, FindingRow::Tone::primary);
        m_checkList->addWidget(row);
        m_checkList->addWidget(viewkit::divider(Qt::Horizontal, box));
    };
    auto addHeading = [this, box](const QString& text) {
        QLabel* heading = viewkit::label(text, TextStyle::headline, box);
        heading->setContentsMargins(0, 10, 0, 2);
        m_checkList->addWidget(heading);
    };

    bool anyIssue = false;
    // Problems come first, then warnings, each in the record's order, under one "Needs attention"
    // heading added before the first issue and not at all when there is none.
    for (const Verdict verdict : {Verdict::problem, Verdict::warning}) {
        for (const ExtendedCheck& check : checks->checks) {
            if (check.verdict != verdict)
                continue;
            if (!anyIssue)
                addHeading(QStringLiteral("Needs attention"));
            anyIssue = true;
            addEntry(check);
        }
    }
    // The rest keep the record's order; a heading is added whenever the group differs from the
    // previous check's, so a group split by another gets its heading again. Starting from an empty
    // name, checks with an empty group at the front get no heading.
    QString group;
    for (const ExtendedCheck& check : checks->checks) {
        if (check.verdict == Verdict::problem || check.verdict == Verdict::warning)
            continue;
        if (check.group != group) {
            group = check.group;
            addHeading(group);
        }
        addEntry(check);
    }
}

void ExtendedChecksSection::showFolded(bool shown)
{
    m_foldedShown = shown;
    // Rows are looked up by the indices stored in showChecks, not by their agents.
    for (int row : m_foldedRows)
        m_agentTable->setRowHidden(row, !shown);
    const auto n = m_foldedRows.size();
    // E.g. 35 folded rows read "35 more agents may fetch this page" while folded and "Fold the 35
    // agents no rule names" while shown; a single row takes the singular.
    m_moreAgents->setText(shown ? QStringLiteral("Fold the %1 agents no rule names").arg(n)
                                : (n == 1 ? QStringLiteral("1 more agent may fetch this page")
                                          : QStringLiteral("%1 more agents may fetch this page").arg(n)));
    // Header plus both frame edges plus every visible row's height, so with scroll bars off the
    // table shows all its visible rows at once.
    int height = m_agentTable->horizontalHeader()->height() + 2 * m_agentTable->frameWidth();
    for (int row = 0; row < m_agentTable->rowCount(); ++row) {
        if (!m_agentTable->isRowHidden(row))
            height += m_agentTable->rowHeight(row);
    }
    m_agentTable->setFixedHeight(height);
    // When every row is a folded one and they are folded, the table hides entirely instead of
    // showing a bare header.
    m_agentTable->setVisible(m_agentTable->rowCount() > int(m_foldedRows.size()) || shown);
    // After a rebuild this is where the new cells are first measured for which columns fit.
    fitColumns();
}

void ExtendedChecksSection::resizeEvent(QResizeEvent* event)
{
    Disclosure::resizeEvent(event);
    // Each resize of the section rechecks which columns fit.
    fitColumns();
}

// Access and the deciding line matter most: when the table is narrow, Operator goes first, then Purpose.
void ExtendedChecksSection::fitColumns()
{
    QHeaderView* header = m_agentTable->horizontalHeader();
    // The table's inner width, without its frame on both sides.
    const int available = m_agentTable->width() - 2 * m_agentTable->frameWidth();
    const QFontMetrics metrics = m_agentTable->fontMetrics();
    // A column wants the larger of its header's size hint and its widest cell text plus 16 pixels;
    // hidden rows are measured too, so folding does not change the result.
    auto wanted = [this, header, &metrics](int column) {
        int width = header->sectionSizeHint(column);
        for (int row = 0; row < m_agentTable->rowCount(); ++row) {
            if (const QTableWidgetItem* item = m_agentTable->item(row, column))
                width = std::max(width, metrics.horizontalAdvance(item->text()) + 16);
        }
        return width;
    };
    // The deciding line wants room for a rule such as "line 12: Disallow: /private/" before the others show.
    const int core = wanted(agentColumn) + wanted(accessColumn) + 260;
    // Operator hides when all four do not fit, Purpose only when even core plus Purpose does not.
    // Example: core 400, Purpose 150, Operator 120, available 600: 670 exceeds 600 and hides
    // Operator; 550 fits, so Purpose stays.
    m_agentTable->setColumnHidden(operatorColumn, core + wanted(purposeColumn) + wanted(operatorColumn) > available);
    m_agentTable->setColumnHidden(purposeColumn, core + wanted(purposeColumn) > available);
}

} // namespace larkspire
