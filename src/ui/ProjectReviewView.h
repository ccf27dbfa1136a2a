#pragma once

#include "ui/DetailView.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QUuid>

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace larkspire {

class RunProgressRow;

struct WebsiteProject;

// The project-wide review of one project: the choice of pages with saved page text, the model,
// the review run, and the saved review with its tasks. Like the page view it reads the store
// and the workspace, writes through them, and updates its widgets in place.
class ProjectReviewView : public DetailView
{
    Q_OBJECT
public:
    ProjectReviewView(ProjectStore& store, WorkspaceModel& worker, WindowState& state, QWidget* parent = nullptr);

    // Called by the window when the review is shown for a project.
    void showProject(const QUuid& projectID);

    // The controls, for the window's tests (DetailView holds those every detail view has).
    QList<QCheckBox*> pageBoxes() const { return boxes; }
    QPushButton* findModelsButton() const { return findModels; }
    QPushButton* analyseButton() const { return analyse; }
    RunProgressRow* reviewProgressRow() const { return reviewRow; }
    QLabel* emptyLabel() const { return empty; }
    QWidget* savedReview() const { return saved; }
    QPushButton* returnButton() const { return back; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void refresh();
    void refreshWorkspace();
    void refreshPages(const WebsiteProject& project);
    void refreshReview(const WebsiteProject& project);
    void refreshTasks(const WebsiteProject& project);
    void analyseSelected();
    void setItemStatus(const QUuid& itemID, WorkItem::Status status) override;
    void setItemNotes(const QUuid& itemID, const QString& notes) override;

    QWidget* pageBox = nullptr;
    QVBoxLayout* pageList = nullptr;
    QList<QCheckBox*> boxes;
    QHash<QObject*, QCheckBox*> addressBoxes;
    QList<QUuid> boxIDs;
    // What each check box shows; the boxes are rebuilt only when this changes.
    struct PageChoice
    {
        QUuid id;
        QString url;
        bool hasText = false;
        bool operator==(const PageChoice&) const = default;
    };
    std::optional<QList<PageChoice>> shownPages;
    QPushButton* findModels = nullptr;
    QPushButton* analyse = nullptr;
    QLabel* empty = nullptr;
    RunProgressRow* reviewRow = nullptr;
    QWidget* saved = nullptr;
    QPushButton* back = nullptr;
};

} // namespace larkspire
