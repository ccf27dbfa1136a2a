#pragma once

#include "ai/LocalAIReport.h"
#include "projects/WorkItem.h"
#include "ui/TaskCard.h"
#include "ui/Layouts.h"

#include <QList>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace larkspire {

class FlowLayout;
class ProjectStore;
class WindowState;
class WorkspaceModel;

// What the page view and the project review view have in common: a centred column of blocks
// in a scroll area, the local model picker, the review's progress and error, the saved review
// and its recommendation tasks. The views read the store and the workspace, write through
// them, and update their widgets in place.
class DetailView : public QWidget
{
    Q_OBJECT
public:
    // The controls, for the window's tests.
    QScrollArea* scrollArea() const { return m_scrollArea; }
    QComboBox* modelPicker() const { return m_modelPicker; }
    QWidget* progressIndicator() const { return m_progressIndicator; }
    QLabel* aiErrorLabel() const { return m_aiErrorLabel; }
    QList<TaskCard*> taskCards() const { return m_taskCards; }

protected:
    DetailView(ProjectStore& store, WorkspaceModel& worker, WindowState& state, QWidget* parent);

    ProjectStore& m_store;
    WorkspaceModel& m_worker;
    WindowState& m_state;
    QUuid m_projectID;

    // Builds the scroll area over the whole view and the column in it, as wide as the view up
    // to the content width, and returns the column's layout. `canvasName` may be empty.
    QVBoxLayout* buildColumn(const QString& scrollName, const QString& canvasName, int spacing);
    // The picker's row: its label, the picker and a button that asks the workspace for its
    // models. The caller adds its own run button.
    FlowLayout* buildModelRow(const QString& labelText, const QString& pickerName, const QString& findText,
                              QPushButton** find);

    // Lays out the saved review in `saved`: the report's blocks (into m_reviewContent), then the
    // tasks' heading; returns the layout for what follows.
    QVBoxLayout* buildSavedReview(QWidget* saved, int spacing, const QString& tasksTitle);
    // The column of task cards, at the end of `layout`.
    void addTaskList(QVBoxLayout* layout);
    // Puts the cards' controls in the Tab order where the cards are shown.
    void orderTaskFocus();
    // Another page or project starts at the top.
    void scrollToTop();

    // The picker lists the workspace's models (after `placeholder`, which stands for none) and
    // shows the chosen one.
    void syncModels(const std::optional<QString>& placeholder);
    // Cards are kept by task id and updated in place, so that notes being typed keep their
    // caret and focus; only new tasks get new cards, in `parent`.
    void syncTaskCards(TaskCard::Kind kind, const QList<WorkItem>& items, QWidget* parent);
    // What the saved review's blocks show (the tasks are cards of their own).
    struct ShownReview
    {
        LocalAIReport report;
        std::optional<Date> analysedAt;
        QString model;
        QStringList pageURLs;
        std::optional<QString> readNote; // how much of a long text the model read
        bool operator==(const ShownReview&) const = default;
    };
    // When the report's blocks show something else than `review`, clears them, to be built
    // afresh while the returned guard lives; null when they show it already.
    std::unique_ptr<viewkit::QuietRebuild> reviewChanged(const std::optional<ShownReview>& review);
    // Another page or project: its report's blocks and its cards are made afresh.
    void resetReview();
    // Called before a run starts from `button`, which the run disables.
    void keepFocusNear(QPushButton* button);
    virtual void setItemStatus(const QUuid& itemID, WorkItem::Status status) = 0;
    virtual void setItemNotes(const QUuid& itemID, const QString& notes) = 0;

    struct ReportTitles
    {
        QString business;
        QString gaps;
        QString entities;
        QString questions;
    };
    // The report's blocks under the view's own headings.
    static void addReport(QVBoxLayout* content, const LocalAIReport& report, const ReportTitles& titles,
                          QWidget* parent);

    // Built by the views: the column of blocks, the progress of the view's own run, the
    // review's error and its report's blocks.
    QWidget* m_column = nullptr;
    QWidget* m_progressIndicator = nullptr;
    QLabel* m_aiErrorLabel = nullptr;
    QVBoxLayout* m_reviewContent = nullptr;

private:
    QScrollArea* m_scrollArea = nullptr;
    QComboBox* m_modelPicker = nullptr;
    QWidget* m_taskBox = nullptr;
    QVBoxLayout* m_taskList = nullptr;
    QList<TaskCard*> m_taskCards;
    // Empty until the review's blocks are first built for this page or project.
    std::optional<std::optional<ShownReview>> m_shownReview;
};

} // namespace larkspire
