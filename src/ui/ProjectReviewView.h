#pragma once

#include <QUuid>
#include <QWidget>

class QLabel;

namespace larkspire {

class ProjectStore;
class WorkspaceModel;
class WindowState;

// The detail area for the project-wide review of one project. For now it names the project
// and counts the pages chosen for the review; the full review view replaces this class.
class ProjectReviewView : public QWidget {
    Q_OBJECT
public:
    ProjectReviewView(ProjectStore& store, WorkspaceModel& worker, WindowState& state, QWidget* parent = nullptr);

    // Called by the window when the review is shown for a project.
    void showProject(const QUuid& projectID);

private:
    void refresh();

    ProjectStore& store;
    WindowState& state;
    QUuid projectID;
    QLabel* title = nullptr;
    QLabel* selection = nullptr;
};

} // namespace larkspire
