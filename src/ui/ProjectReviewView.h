#pragma once

#include <QHash>
#include <QList>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace larkspire {

class ProjectStore;
class TaskCard;
class WindowState;
class WorkspaceModel;
struct WebsiteProject;

// The project-wide review of one project: the choice of pages with saved page text, the model,
// the review run, and the saved review with its tasks. Like the page view it reads the store
// and the workspace, writes through them, and updates its widgets in place.
class ProjectReviewView : public QWidget {
    Q_OBJECT
public:
    ProjectReviewView(ProjectStore& store, WorkspaceModel& worker, WindowState& state, QWidget* parent = nullptr);

    // Called by the window when the review is shown for a project.
    void showProject(const QUuid& projectID);

    // The controls, for the window's tests.
    QScrollArea* scrollArea() const { return scroll; }
    QList<QCheckBox*> pageBoxes() const { return boxes; }
    QComboBox* modelPicker() const { return models; }
    QPushButton* findModelsButton() const { return findModels; }
    QPushButton* analyseButton() const { return analyse; }
    QWidget* progressIndicator() const { return progress; }
    QLabel* aiErrorLabel() const { return aiError; }
    QLabel* emptyLabel() const { return empty; }
    QWidget* savedReview() const { return saved; }
    QList<TaskCard*> taskCards() const { return cards; }
    QPushButton* returnButton() const { return back; }

private:
    void build();
    void refresh();
    void refreshWorkspace();
    void refreshPages(const WebsiteProject& project);
    void refreshReview(const WebsiteProject& project);
    void refreshTasks(const WebsiteProject& project);
    void analyseSelected();

    ProjectStore& store;
    WorkspaceModel& worker;
    WindowState& state;
    QUuid projectID;

    QScrollArea* scroll = nullptr;
    QWidget* column = nullptr;
    QVBoxLayout* pageList = nullptr;
    QList<QCheckBox*> boxes;
    QList<QUuid> boxIDs;
    QStringList shownPages;
    QComboBox* models = nullptr;
    QPushButton* findModels = nullptr;
    QPushButton* analyse = nullptr;
    QWidget* progress = nullptr;
    QLabel* aiError = nullptr;
    QLabel* empty = nullptr;
    QWidget* saved = nullptr;
    QVBoxLayout* reviewContent = nullptr;
    QVBoxLayout* taskList = nullptr;
    QList<TaskCard*> cards;
    QPushButton* back = nullptr;
    std::optional<QStringList> shownReview;
};

} // namespace larkspire
