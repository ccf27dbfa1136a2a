#include "ui/PageListModel.h"

#include "projects/ProjectStore.h"
#include "ui/Appearance.h"
#include "ui/PageTitle.h"

namespace larkspire {

namespace {

const WebsiteProject* findProject(const ProjectStore& store, const std::optional<QUuid>& id)
{
    if (!id)
        return nullptr;
    for (const WebsiteProject& project : store.projects())
        if (project.id == *id)
            return &project;
    return nullptr;
}

} // namespace

PageListModel::PageListModel(ProjectStore& store, QObject* parent) : IdListModel(parent), store(store)
{
    connect(&store, &ProjectStore::projectsChanged, this, &PageListModel::refresh);
}

void PageListModel::setProject(std::optional<QUuid> id)
{
    if (projectID == id)
        return;
    projectID = id;
    // Another project's pages share nothing with these rows.
    sync({});
    refresh();
}

void PageListModel::refresh()
{
    QList<QUuid> ids;
    if (const WebsiteProject* project = findProject(store, projectID))
        for (const PageRecord& page : project->pages)
            ids.append(page.id);
    sync(ids);
}

const PageRecord* PageListModel::pageAt(int row) const
{
    const auto id = idAt(row);
    const WebsiteProject* project = findProject(store, projectID);
    if (!id || !project)
        return nullptr;
    for (const PageRecord& page : project->pages)
        if (page.id == *id)
            return &page;
    return nullptr;
}

QVariant PageListModel::data(const QModelIndex& index, int role) const
{
    const PageRecord* page = pageAt(index.row());
    if (!page)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case titleRole:
        return pageTitle(page->url);
    case urlRole:
        return page->url;
    case Qt::ToolTipRole:
        return appearance::plainToolTip(page->url);
    case Qt::AccessibleTextRole:
        return pageTitle(page->url) + QStringLiteral(", ") + page->url
            + (page->aiReport ? QStringLiteral(", AI analysed") : QString());
    case aiAnalysedRole:
        return page->aiReport.has_value();
    default:
        return {};
    }
}

} // namespace larkspire
