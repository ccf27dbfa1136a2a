#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace larkspire {

class WorkspaceModel;

// What the local model needs before the AI stages can run, read from the workspace's last look at
// Ollama: the server is not running, or runs without a model that writes text (with the command
// that installs the one suggested for this computer's memory), or is ready. "Check again" looks anew.
class ReadinessPanel : public QWidget
{
    Q_OBJECT
public:
    // `alwaysShown` false: the panel hides itself while a model is installed (the picker says the rest).
    // `withoutModel` says what the view can still do while no model can be chosen.
    ReadinessPanel(WorkspaceModel& worker, bool alwaysShown, QString withoutModel, QWidget* parent = nullptr);

    QLabel* messageLabel() const { return m_message; }
    QLabel* noteLabel() const { return m_note; }
    QPushButton* copyButton() const { return m_copyButton; }
    QPushButton* checkButton() const { return m_checkButton; }

private:
    void refresh();

    WorkspaceModel& m_worker;
    bool m_alwaysShown;
    QString m_withoutModel;
    QLabel* m_message = nullptr;
    QLabel* m_note = nullptr;
    QPushButton* m_copyButton = nullptr;
    QPushButton* m_checkButton = nullptr;
};

} // namespace larkspire
