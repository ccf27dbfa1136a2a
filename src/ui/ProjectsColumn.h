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

    QListView* list() const { return m_list; }
    QToolButton* newButton() const { return m_newButton; }
    QToolButton* renameButton() const { return m_renameButton; }
    QToolButton* removeButton() const { return m_removeButton; }
    QPushButton* chooseFolderButton() const { return m_chooseFolderButton; }
    QLabel* hintLabel() const { return m_hintLabel; }
    ClampedLabel* pathLabel() const { return m_pathLabel; }
    QLabel* storageErrorLabel() const { return m_storageErrorLabel; }
    // Shown while the remembered folder is read, after the window's first paint.
    QWidget* openingIndicator() const { return m_openingIndicator; }

private:
    QListView* m_list = nullptr;
    QToolButton* m_newButton = nullptr;
    QToolButton* m_renameButton = nullptr;
    QToolButton* m_removeButton = nullptr;
    QPushButton* m_chooseFolderButton = nullptr;
    QLabel* m_hintLabel = nullptr;
    ClampedLabel* m_pathLabel = nullptr;
    QLabel* m_storageErrorLabel = nullptr;
    QWidget* m_openingIndicator = nullptr;
};

// A flat icon button of a column toolbar; its tooltip doubles as its accessible name.
QToolButton* makeToolbarButton(const QString& toolTip, const QString& objectName, QWidget* parent);
// The title row of a column: a title on the left, the toolbar's buttons on the right.
QWidget* makeColumnHeader(QLabel* title, const QList<QToolButton*>& buttons, QWidget* parent);
// The list of a column: one row chosen at a time, none edited in place, no frame and no
// sideways scrolling.
QListView* makeColumnList(const QString& objectName, const QString& accessibleName, QWidget* parent);

} // namespace larkspire
