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
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    stack = new QStackedWidget(this);
    column->addWidget(stack);

    prompt = new QLabel(QStringLiteral("Select a website project"), stack);
    prompt->setObjectName(QStringLiteral("selectProjectPrompt"));
    appearance::makePlain(prompt);
    prompt->setAlignment(Qt::AlignCenter);
    prompt->setWordWrap(true);
    appearance::setTextColour(prompt, appearance::secondaryColour(palette()));
    stack->addWidget(prompt);

    auto* projectPane = new QWidget(stack);
    auto* pane = new QVBoxLayout(projectPane);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->setSpacing(0);
    review = makeToolbarButton(QStringLiteral("Project-wide AI review"), QStringLiteral("projectReviewButton"),
                               projectPane);
    add = makeToolbarButton(QStringLiteral("Add page"), QStringLiteral("addPageButton"), projectPane);
    title = new ElidingLabel;
    title->setObjectName(QStringLiteral("pagesTitle"));
    header = makeColumnHeader(title, {review, add}, projectPane);
    pane->addWidget(header);

    listView = makeColumnList(QStringLiteral("pagesList"), QStringLiteral("Pages"), projectPane);
    listView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    pane->addWidget(listView, 1);
    stack->addWidget(projectPane);

    // Narrow windows take width from the list columns first; the detail column needs it more.
    setMinimumWidth(170);
}

void PagesColumn::setHasProject(bool hasProject)
{
    stack->setCurrentIndex(hasProject ? 1 : 0);
}

bool PagesColumn::hasProject() const
{
    return stack->currentIndex() == 1;
}

} // namespace larkspire
