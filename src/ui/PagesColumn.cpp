/*
 * Builds the middle column as a two-page stack: index 0 a centred prompt, index 1 the project pane
 * with its header toolbar and page list. setHasProject switches by stack index and hasProject
 * reads the same index back. The prompt must therefore stay the first widget added to the stack
 * and the pane the second. The widgets are handed out empty for others to fill and connect.
 */
#include "ui/PagesColumn.h"

#include "ui/Appearance.h"
#include "ui/ElidingLabel.h"
#include "ui/ProjectsColumn.h"

#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace larkspire {

PagesColumn::PagesColumn(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pagesColumn"));
    auto* column = new QVBoxLayout(this);
    // No margins or spacing, so the stack fills the column edge to edge.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack);

    m_promptLabel = new QLabel(QStringLiteral("Select a website project"), m_stack);
    m_promptLabel->setObjectName(QStringLiteral("selectProjectPrompt"));
    appearance::makePlain(m_promptLabel);
    m_promptLabel->setAlignment(Qt::AlignCenter);
    m_promptLabel->setWordWrap(true);
    appearance::setTextColour(m_promptLabel, appearance::secondaryColour(palette()));
    m_stack->addWidget(m_promptLabel);

    auto* projectPane = new QWidget(m_stack);
    auto* pane = new QVBoxLayout(projectPane);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->setSpacing(0);
    m_reviewButton = makeToolbarButton(QStringLiteral("Project-wide AI review"), QStringLiteral("projectReviewButton"),
                                       projectPane);
    m_addButton = makeToolbarButton(QStringLiteral("Add page"), QStringLiteral("addPageButton"), projectPane);
    m_titleLabel = new ElidingLabel;
    m_titleLabel->setObjectName(QStringLiteral("pagesTitle"));
    m_moreButton
        = makeToolbarButton(QStringLiteral("Import and analyse pages"), QStringLiteral("pagesMoreButton"), projectPane);
    // Shown as a lone ellipsis character.
    m_moreButton->setText(QStringLiteral("\u2026"));
    m_moreButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Opens its menu on a single press, with no separate arrow.
    m_moreButton->setPopupMode(QToolButton::InstantPopup);
    // The Project menu holds the same actions for the keyboard; Tab keeps its few steps to the page.
    m_moreButton->setFocusPolicy(Qt::NoFocus);
    m_header = makeColumnHeader(m_titleLabel, {m_reviewButton, m_addButton, m_moreButton}, projectPane);
    pane->addWidget(m_header);

    m_list = makeColumnList(QStringLiteral("pagesList"), QStringLiteral("Pages"), projectPane);
    // Per-pixel scrolling, since rows differ in height when they carry the optional mark lines.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    pane->addWidget(m_list, 1);
    m_stack->addWidget(projectPane);

    // Narrow windows take width from the list columns first; the detail column needs it more.
    setMinimumWidth(170);
}

void PagesColumn::setHasProject(bool hasProject)
{
    // Index 0 is the prompt and 1 the project pane, in the order the constructor added them.
    m_stack->setCurrentIndex(hasProject ? 1 : 0);
}

void PagesColumn::addTopRow(QWidget* row)
{
    // Inserted above the stack in the outer layout, so it stays visible on the prompt too. This
    // relies on the column's layout being the QVBoxLayout set in the constructor.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, row);
}

bool PagesColumn::hasProject() const
{
    return m_stack->currentIndex() == 1;
}

} // namespace larkspire
