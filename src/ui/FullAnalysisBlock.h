#pragma once

#include "ui/Layouts.h"

#include <QStringList>
#include <QUuid>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace larkspire {

class FlowLayout;
class ReadinessPanel;
class RunProgressRow;
class WorkspaceModel;

// The full analysis of a page: the model row with the Run button, why Run stays disabled, the model's readiness,
// the run's progress (or which other page runs), and what the last run of this page could not do.
class FullAnalysisBlock : public viewkit::TitledBlock
{
    Q_OBJECT
public:
    // `modelRow` holds the view's model picker; the Run button joins it at its end.
    FullAnalysisBlock(WorkspaceModel& worker, FlowLayout* modelRow, QWidget* parent);

    // A full analysis can start with the chosen model, or without one when none can be chosen.
    bool canRun() const;
    // Shows the workspace's run and messages as the view of this page sees them.
    void showWorkspace(const QUuid& projectID, const QUuid& pageID);

    QPushButton* runButton() const { return m_runButton; }
    QLabel* modelErrorLabel() const { return m_modelErrorLabel; }
    ReadinessPanel* readinessPanel() const { return m_readinessPanel; }
    RunProgressRow* progressRow() const { return m_progressRow; }
    QLabel* otherRunLabel() const { return m_otherRunLabel; }
    QLabel* noticeLabel() const { return m_noticeLabel; }

signals:
    void runRequested();

private:
    void showMessages(const QStringList& errors, const std::optional<QString>& notice);

    WorkspaceModel& m_worker;
    QPushButton* m_runButton = nullptr;
    QLabel* m_modelErrorLabel = nullptr;
    ReadinessPanel* m_readinessPanel = nullptr;
    RunProgressRow* m_progressRow = nullptr;
    QLabel* m_otherRunLabel = nullptr; // the full analysis of another page, while it runs
    QWidget* m_messageBox = nullptr;
    QVBoxLayout* m_messageLines = nullptr;
    QLabel* m_noticeLabel = nullptr; // while a notice is shown
    QStringList m_shownErrors;
    std::optional<QString> m_shownNotice;
};

} // namespace larkspire
