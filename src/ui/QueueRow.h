#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace larkspire {

class AnalysisQueue;

// The row above the pages while the analysis queue runs: the page, its stage, the time spent and the time
// left, a bar of the pages done and one Cancel. When the queue has ended it keeps the closing line until
// dismissed; it also offers to continue a queue that was interrupted.
class QueueRow : public QWidget
{
    Q_OBJECT
public:
    QueueRow(AnalysisQueue& queue, QWidget* parent);

    // Shows the offer to continue an interrupted queue ("Continue", "Discard"); an empty text hides it.
    void setResumeOffer(const QString& text);

    QLabel* statusLabel() const { return m_status; }
    QLabel* timeLabel() const { return m_time; }
    QProgressBar* progressBar() const { return m_bar; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* dismissButton() const { return m_dismiss; }
    QPushButton* continueButton() const { return m_continue; }

    void refresh();

signals:
    void continueRequested();
    void discardRequested();

private:
    AnalysisQueue& m_queue;
    QString m_resumeOffer;
    QLabel* m_status = nullptr;
    QLabel* m_time = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_dismiss = nullptr;
    QPushButton* m_continue = nullptr;
    QTimer* m_clock = nullptr;
};

} // namespace larkspire
