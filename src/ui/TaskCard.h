#pragma once

#include "projects/WorkItem.h"

#include <QUuid>
#include <QWidget>

class QComboBox;
class QLabel;

namespace larkspire {

class NotesField;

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

    QUuid itemID() const { return id; }
    void showItem(const WorkItem& item);

    QLabel* textLabel() const { return text; }
    QLabel* notCurrentLabel() const { return notCurrent; }
    QLabel* completedLabel() const { return completed; }
    QComboBox* statusPicker() const { return status; }
    NotesField* notesField() const { return notes; }

signals:
    void statusChosen(WorkItem::Status status);
    void notesEdited(const QString& notes);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind;
    QUuid id;
    QLabel* text = nullptr;
    QLabel* notCurrent = nullptr;
    QLabel* completed = nullptr;
    QComboBox* status = nullptr;
    NotesField* notes = nullptr;
};

} // namespace larkspire
