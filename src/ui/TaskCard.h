#pragma once

#include "projects/WorkItem.h"

#include <QUuid>
#include <QWidget>

class QComboBox;
class QLabel;

namespace larkspire {

class NotesField;
class NotesPreview;

// One recommendation task on a tinted rounded card: its text, the status picker and the private
// notes. The card shows the task as stored and reports the user's edits; it updates in place,
// so the notes field keeps its caret and focus while the store echoes every keystroke back.
class TaskCard : public QWidget
{
    Q_OBJECT
public:
    // A page task shows its completion date and a framed notes field; a project task does not.
    enum class Kind { page, project };

    TaskCard(Kind kind, const WorkItem& item, QWidget* parent = nullptr);

    QUuid itemID() const { return m_itemID; }
    void showItem(const WorkItem& item);

    QLabel* textLabel() const { return m_textLabel; }
    QLabel* notCurrentLabel() const { return m_notCurrentLabel; }
    QLabel* completedLabel() const { return m_completedLabel; }
    QComboBox* statusPicker() const { return m_statusPicker; }
    // The notes editor, built when first asked for: until then a preview stands in its place.
    NotesField* notesField();

signals:
    void statusChosen(WorkItem::Status status);
    void notesEdited(const QString& notes);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
    QUuid m_itemID;
    QLabel* m_textLabel = nullptr;
    QLabel* m_notCurrentLabel = nullptr;
    QLabel* m_completedLabel = nullptr;
    QComboBox* m_statusPicker = nullptr;
    NotesField* m_notesField = nullptr;
    NotesPreview* m_notesPreview = nullptr;
    QString m_notesPlaceholder;
};

} // namespace larkspire
