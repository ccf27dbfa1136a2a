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

    QLabel* titleLabel() const { return title; }
    QLabel* promptLabel() const { return prompt; }
    QListView* list() const { return listView; }
    QToolButton* reviewButton() const { return review; }
    QToolButton* addButton() const { return add; }

private:
    QStackedWidget* stack = nullptr;
    QWidget* header = nullptr;
    QLabel* title = nullptr;
    QLabel* prompt = nullptr;
    QListView* listView = nullptr;
    QToolButton* review = nullptr;
    QToolButton* add = nullptr;
};

} // namespace larkspire
