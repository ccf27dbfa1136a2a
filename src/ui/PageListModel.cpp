/*
 * Presents the chosen project's pages in the store as list rows, resynced whenever the store's
 * projects change. refresh and pageAt both look the project up again by ID on each call, so rows
 * and their data always come from the store's current list. setProject empties the rows before
 * resyncing when the project changes. A separate map of failure messages keyed by page ID feeds
 * the tooltip, the accessible text and the failure role without touching the store.
 */
#include "ui/PageListModel.h"

#include "projects/FindByID.h"
#include "projects/ProjectStore.h"
#include "ui/Appearance.h"
#include "ui/PageTitle.h"

namespace larkspire {

PageListModel::PageListModel(ProjectStore& store, QObject* parent)
    : IdListModel(parent)
    , m_store(store)
{
    connect(&store, &ProjectStore::projectsChanged, this, &PageListModel::refresh);
}

void PageListModel::setProject(std::optional<QUuid> id)
{
    // Setting the same project again, including no project twice, returns before the rows are
    // emptied and rebuilt.
    if (m_projectID == id)
        return;
    m_projectID = id;
    // Another project's pages share nothing with these rows.
    sync({});
    refresh();
}

void PageListModel::refresh()
{
    const WebsiteProject* project = findByID(m_store.projects(), m_projectID);
    // When the lookup finds no project, the rows are synced to an empty list.
    syncRecords(project ? project->pages : QList<PageRecord>());
}

const PageRecord* PageListModel::pageAt(int row) const
{
    const WebsiteProject* project = findByID(m_store.projects(), m_projectID);
    return project ? recordAt(project->pages, row) : nullptr;
}

void PageListModel::setFailures(const QHash<QUuid, QString>& failures)
{
    // An unchanged map emits nothing; otherwise every row is reported changed, since any row's
    // tooltip, accessible text or failure mark may differ.
    if (m_failures == failures)
        return;
    m_failures = failures;
    // With no rows, index(-1, 0) would be invalid, so nothing is emitted.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

QVariant PageListModel::data(const QModelIndex& index, int role) const
{
    const PageRecord* page = pageAt(index.row());
    // A row with no page record yields an empty QVariant for every role.
    if (!page)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case titleRole:
        return pageTitle(page->url);
    case urlRole:
        return page->url;
    case Qt::ToolTipRole:
        // A failed page gets its address, then the error on a second line.
        return appearance::plainToolTip(m_failures.contains(page->id) ? page->url + u'\n' + m_failures.value(page->id)
                                                                      : page->url);
    case Qt::AccessibleTextRole:
        return pageTitle(page->url) + QStringLiteral(", ") + page->url
            + (page->aiReport ? QStringLiteral(", AI analysed") : QString())
            + (m_failures.contains(page->id) ? QStringLiteral(", analysis failed: ") + m_failures.value(page->id)
                                             : QString());
    case aiAnalysedRole:
        return page->aiReport.has_value();
    case failureRole:
        // An empty string when the page has no failure; the row delegate treats an empty string as
        // no failure.
        return m_failures.value(page->id);
    default:
        return {};
    }
}

} // namespace larkspire
