#include "ui/PageView.h"

#include "projects/ProjectStore.h"
#include "ui/Appearance.h"
#include "workflow/WorkspaceModel.h"

#include <QLabel>
#include <QVBoxLayout>

namespace larkspire {

PageView::PageView(ProjectStore& store, WorkspaceModel& worker, WindowState&, QWidget* parent)
    : QWidget(parent), store(store), worker(worker)
{
    setObjectName(QStringLiteral("pageView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    address = new QLabel(this);
    address->setObjectName(QStringLiteral("pageAddress"));
    appearance::makePlain(address);
    address->setWordWrap(true);
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    address->setFont(appearance::sheetTitleFont(font()));
    column->addWidget(address);
    error = new QLabel(this);
    error->setObjectName(QStringLiteral("pageError"));
    appearance::makePlain(error);
    error->setWordWrap(true);
    error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    appearance::setTextColour(error, appearance::red());
    column->addWidget(error);
    column->addStretch(1);

    connect(&store, &ProjectStore::projectsChanged, this, &PageView::refresh);
    connect(&worker, &WorkspaceModel::errorChanged, this, &PageView::refresh);
}

void PageView::showPage(const QUuid& project, const QUuid& page)
{
    projectID = project;
    pageID = page;
    refresh();
}

void PageView::refresh()
{
    QString url;
    for (const WebsiteProject& project : store.projects())
        if (project.id == projectID)
            for (const PageRecord& page : project.pages)
                if (page.id == pageID)
                    url = page.url;
    if (address->text() != url)
        address->setText(url);
    const QString message = worker.error().value_or(QString());
    if (error->text() != message)
        error->setText(message);
    error->setVisible(!message.isEmpty());
}

} // namespace larkspire
