#pragma once

#include <QWidget>

class QLabel;
class QListView;
class QStackedWidget;
class QToolButton;

namespace larkspire {

// The middle column's widgets: without a project the prompt to select one; with a project
// its name, its pages and the toolbar. MainWindow fills them from the store.
class PagesColumn : public QWidget
{
    Q_OBJECT
public:
    explicit PagesColumn(QWidget* parent = nullptr);

    // Switches between the prompt (no project) and the project's page list.
    void setHasProject(bool hasProject);
    bool hasProject() const;
    // Puts a row (the analysis queue's) at the top of the column, whatever project is shown.
    void addTopRow(QWidget* row);

    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* promptLabel() const { return m_promptLabel; }
    QListView* list() const { return m_list; }
    QToolButton* reviewButton() const { return m_reviewButton; }
    QToolButton* addButton() const { return m_addButton; }
    QToolButton* moreButton() const { return m_moreButton; } // import and analyse-all, as a menu

private:
    QStackedWidget* m_stack = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_promptLabel = nullptr;
    QListView* m_list = nullptr;
    QToolButton* m_reviewButton = nullptr;
    QToolButton* m_addButton = nullptr;
    QToolButton* m_moreButton = nullptr;
};

} // namespace larkspire
