#pragma once

#include "ui/Sheet.h"

#include <QUuid>

class QLabel;
class QListWidget;

namespace larkspire {

class ProjectStore;

// "Restore Removed Projects": the projects removed from the list whose folders are still in the
// projects folder (name, folder, last change), each with a check box; "Restore" brings the
// checked ones back with everything saved in their folders. A failure is shown in the sheet,
// which then stays open.
class RestoreProjectsSheet : public Sheet
{
    Q_OBJECT
public:
    RestoreProjectsSheet(ProjectStore& store, QWidget* parent);

    QListWidget* projectList() const { return m_projectList; }
    QLabel* messageLabel() const { return m_messageLabel; }

signals:
    // The last project brought back, for the window to select.
    void restored(const QUuid& projectID);

private:
    void restoreChecked();
    void updateButton();

    ProjectStore& m_store;
    QListWidget* m_projectList = nullptr;
    QLabel* m_messageLabel = nullptr;
};

} // namespace larkspire
