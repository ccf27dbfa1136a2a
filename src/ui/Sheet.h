#pragma once

#include <QDialog>

class QBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace larkspire {

// The frame every sheet shares: modal over its window only, a fixed width, a 24-point inset,
// a bold title, and a row of buttons of which the last is the default one (Enter), unless it
// destroys or detaches something, while "Cancel" (and Escape) dismiss the sheet without any
// other change. Sheets are opened with
// open(), so nothing blocks while they are shown.
class Sheet : public QDialog
{
    Q_OBJECT
public:
    Sheet(const QString& title, int width, int spacing, Qt::Alignment alignment, QWidget* parent);

    QPushButton* cancelButton() const { return m_cancelButton; }
    QPushButton* actionButton() const { return m_actionButton; }

protected:
    QVBoxLayout* body() const { return m_body; }
    enum class Action { ordinary, destructive };
    // Adds the button row at the bottom: "Cancel", then the action button. A destructive action
    // is never the default: Return must not remove what the user only meant to look at.
    QPushButton* addButtons(const QString& actionText, Qt::Alignment alignment, Action kind = Action::ordinary);
    // Sizes the sheet to its content at its fixed width (wrapped lines included).
    void fitHeight();
    void showEvent(QShowEvent* event) override;

private:
    QVBoxLayout* m_body = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_actionButton = nullptr;
};

} // namespace larkspire
