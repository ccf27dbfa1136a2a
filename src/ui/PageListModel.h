#pragma once

#include "ui/IdListModel.h"

#include <QHash>
#include <QUuid>

#include <optional>

namespace larkspire {

class ProjectStore;
struct PageRecord;

// The pages column's rows: the pages of one project in stored order.
class PageListModel : public IdListModel
{
    Q_OBJECT
public:
    enum Role { titleRole = Qt::UserRole + 1, urlRole, aiAnalysedRole, failureRole };

    explicit PageListModel(ProjectStore& store, QObject* parent = nullptr);

    void setProject(std::optional<QUuid> projectID);
    std::optional<QUuid> project() const { return m_projectID; }
    void refresh();
    // The first error line of each page that failed in the latest analysis queue, shown on its row.
    void setFailures(const QHash<QUuid, QString>& failures);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    const PageRecord* pageAt(int row) const;

    ProjectStore& m_store;
    std::optional<QUuid> m_projectID;
    QHash<QUuid, QString> m_failures;
};

} // namespace larkspire
