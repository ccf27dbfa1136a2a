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
    QList<QCheckBox*> pageBoxes() const { return m_pageBoxes; }
    QPushButton* findModelsButton() const { return m_findModelsButton; }
    QPushButton* analyseButton() const { return m_analyseButton; }
    RunProgressRow* reviewProgressRow() const { return m_reviewProgressRow; }
    QLabel* emptyLabel() const { return m_emptyLabel; }
    QWidget* savedReview() const { return m_savedReview; }
    QPushButton* returnButton() const { return m_returnButton; }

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

    QWidget* m_pageBox = nullptr;
    QVBoxLayout* m_pageList = nullptr;
    QList<QCheckBox*> m_pageBoxes;
    QHash<QObject*, QCheckBox*> m_addressBoxes;
    QList<QUuid> m_boxIDs;
    // What each check box shows; the boxes are rebuilt only when this changes.
    struct PageChoice
    {
        QUuid id;
        QString url;
        bool hasText = false;
        bool operator==(const PageChoice&) const = default;
    };
    std::optional<QList<PageChoice>> m_shownPages;
    QPushButton* m_findModelsButton = nullptr;
    QPushButton* m_analyseButton = nullptr;
    QLabel* m_emptyLabel = nullptr;
    RunProgressRow* m_reviewProgressRow = nullptr;
    QWidget* m_savedReview = nullptr;
    QPushButton* m_returnButton = nullptr;
};

} // namespace larkspire
