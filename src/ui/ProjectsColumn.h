#pragma once

#include <QWidget>

class QLabel;
class QListView;
class QPushButton;
class QToolButton;

namespace larkspire {

class ClampedLabel;

// The left column's widgets: the "Websites" list with its toolbar, and the folder strip
// pinned to the bottom. MainWindow fills them from the store.
class ProjectsColumn : public QWidget
{
    Q_OBJECT
public:
    explicit ProjectsColumn(QWidget* parent = nullptr);

    QListView* list() const { return listView; }
    QToolButton* newButton() const { return newProject; }
    QToolButton* renameButton() const { return renameProject; }
    QToolButton* removeButton() const { return removeProject; }
    QPushButton* chooseFolderButton() const { return chooseFolder; }
    QLabel* hintLabel() const { return hint; }
    ClampedLabel* pathLabel() const { return path; }
    QLabel* storageErrorLabel() const { return storageError; }
    // Shown while the remembered folder is read, after the window's first paint.
    QWidget* openingIndicator() const { return opening; }

private:
    QListView* listView = nullptr;
    QToolButton* newProject = nullptr;
    QToolButton* renameProject = nullptr;
    QToolButton* removeProject = nullptr;
    QPushButton* chooseFolder = nullptr;
    QLabel* hint = nullptr;
    ClampedLabel* path = nullptr;
    QLabel* storageError = nullptr;
    QWidget* opening = nullptr;
};

// A flat icon button of a column toolbar; its tooltip doubles as its accessible name.
QToolButton* makeToolbarButton(const QString& toolTip, const QString& objectName, QWidget* parent);
// The title row of a column: a title on the left, the toolbar's buttons on the right.
QWidget* makeColumnHeader(QLabel* title, const QList<QToolButton*>& buttons, QWidget* parent);
// The list of a column: one row chosen at a time, none edited in place, no frame and no
// sideways scrolling.
QListView* makeColumnList(const QString& objectName, const QString& accessibleName, QWidget* parent);

} // namespace larkspire
