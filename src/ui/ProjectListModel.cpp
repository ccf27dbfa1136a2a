/*
 * Presents the store's projects as list rows, each showing its project's name as text, accessible
 * text and tooltip, with one icon shared by every row. The store's projectsChanged signal drives
 * refresh, which hands the current list to the base class's syncRecords. Each data call then looks
 * its row up in the store again.
 */
#include "ui/ProjectListModel.h"

#include "projects/ProjectStore.h"
#include "ui/Appearance.h"

namespace larkspire {

ProjectListModel::ProjectListModel(ProjectStore& store, QIcon rowIcon, QObject* parent)
    : IdListModel(parent)
    , m_store(store)
    , m_rowIcon(std::move(rowIcon))
{
    connect(&store, &ProjectStore::projectsChanged, this, &ProjectListModel::refresh);
    refresh();
}

void ProjectListModel::refresh()
{
    syncRecords(m_store.projects());
}

void ProjectListModel::setRowIcon(QIcon icon)
{
    m_rowIcon = std::move(icon);
    // On an empty model index(0) is invalid, so the change is only announced when there are rows.
    // Naming just DecorationRole tells views they need not re-read the names.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::DecorationRole});
}

const WebsiteProject* ProjectListModel::projectAt(int row) const
{
    return recordAt(m_store.projects(), row);
}

QVariant ProjectListModel::data(const QModelIndex& index, int role) const
{
    const WebsiteProject* project = projectAt(index.row());
    // When projectAt finds no project for the row, every role gets an empty QVariant.
    if (!project)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return project->name;
    case Qt::ToolTipRole:
        return appearance::plainToolTip(project->name);
    case Qt::DecorationRole:
        return m_rowIcon;
    default:
        return {};
    }
}

} // namespace larkspire
