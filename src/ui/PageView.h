#pragma once

#include <QUuid>
#include <QWidget>

class QLabel;

namespace larkspire {

class ProjectStore;
class WorkspaceModel;
class WindowState;

// The detail area for one page. For now it shows the page's address and the workspace's
// error; the full page view (findings, review, tasks, runs, exports) replaces this class.
class PageView : public QWidget {
    Q_OBJECT
public:
    PageView(ProjectStore& store, WorkspaceModel& worker, WindowState& state, QWidget* parent = nullptr);

    // Called by the window when the selected project or page changes; redraws from the
    // store on its own afterwards.
    void showPage(const QUuid& projectID, const QUuid& pageID);

private:
    void refresh();

    ProjectStore& store;
    WorkspaceModel& worker;
    QUuid projectID;
    QUuid pageID;
    QLabel* address = nullptr;
    QLabel* error = nullptr;
};

} // namespace larkspire
