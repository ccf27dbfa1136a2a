#include "ui/ProjectReviewView.h"

#include "projects/ProjectStore.h"
#include "ui/Appearance.h"
#include "ui/WindowState.h"

#include <QLabel>
#include <QVBoxLayout>

namespace larkspire {

ProjectReviewView::ProjectReviewView(ProjectStore& store, WorkspaceModel&, WindowState& state, QWidget* parent)
    : QWidget(parent), store(store), state(state)
{
    setObjectName(QStringLiteral("projectReviewView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    title = new QLabel(this);
    title->setObjectName(QStringLiteral("projectReviewTitle"));
    appearance::makePlain(title);
    title->setWordWrap(true);
    title->setFont(appearance::sheetTitleFont(font()));
    column->addWidget(title);
    selection = new QLabel(this);
    selection->setObjectName(QStringLiteral("projectReviewSelection"));
    appearance::makePlain(selection);
    appearance::setTextColour(selection, appearance::secondaryColour(palette()));
    column->addWidget(selection);
    column->addStretch(1);

    connect(&store, &ProjectStore::projectsChanged, this, &ProjectReviewView::refresh);
    connect(&state, &WindowState::combinedSelectionChanged, this, &ProjectReviewView::refresh);
}

void ProjectReviewView::showProject(const QUuid& project)
{
    projectID = project;
    refresh();
}

void ProjectReviewView::refresh()
{
    QString name;
    for (const WebsiteProject& project : store.projects())
        if (project.id == projectID)
            name = project.name;
    title->setText(QStringLiteral("Project-wide AI review: ") + name);
    selection->setText(QStringLiteral("Pages selected: %1").arg(state.combinedSelection().size()));
}

} // namespace larkspire
