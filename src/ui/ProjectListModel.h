#pragma once

#include "ui/IdListModel.h"

#include <QIcon>

namespace larkspire {

class ProjectStore;
struct WebsiteProject;

// The projects column's rows: the store's projects in the store's order, each its name.
class ProjectListModel : public IdListModel
{
    Q_OBJECT
public:
    ProjectListModel(ProjectStore& store, QIcon rowIcon, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void setRowIcon(QIcon icon);
    void refresh();

private:
    const WebsiteProject* projectAt(int row) const;

    ProjectStore& m_store;
    QIcon m_rowIcon;
};

} // namespace larkspire
