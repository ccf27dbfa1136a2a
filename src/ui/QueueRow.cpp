/*
 * Shows the analysis queue in one row with three modes, chosen in refresh in this order. While
 * running it shows status, time, a bar and Cancel; when offering to continue an interrupted queue
 * it shows the offer with Continue and Discard; when closing it shows the queue's closing line and
 * time with Dismiss. In none of these modes the row hides. refresh runs on each queue change and
 * on setResumeOffer, while a one-second timer updates only the time line during a run.
 */
#include "ui/QueueRow.h"

#include "ui/Appearance.h"
#include "ui/ViewKit.h"
#include "workflow/AnalysisQueue.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace larkspire {

QueueRow::QueueRow(AnalysisQueue& queue, QWidget* parent)
    : QWidget(parent)
    , m_queue(queue)
{
    setObjectName(QStringLiteral("queueRow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(4);
    m_status = viewkit::label(QString(), appearance::TextStyle::body, this);
    m_status->setObjectName(QStringLiteral("queueStatus"));
    m_status->setWordWrap(true);
    column->addWidget(m_status);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("queueProgress"));
    m_bar->setTextVisible(false);
    m_bar->setMaximumHeight(6);
    column->addWidget(m_bar);
    m_time = viewkit::secondaryLabel(QString(), appearance::TextStyle::caption, this);
    m_time->setObjectName(QStringLiteral("queueTime"));
    column->addWidget(m_time);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_continue = new QPushButton(QStringLiteral("Continue"), this);
    m_continue->setObjectName(QStringLiteral("queueContinue"));
    m_dismiss = new QPushButton(QStringLiteral("Dismiss"), this);
    m_dismiss->setObjectName(QStringLiteral("queueDismiss"));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("queueCancel"));
    for (QPushButton* button : {m_continue, m_dismiss, m_cancel}) {
        button->setFocusPolicy(Qt::TabFocus);
        buttons->addWidget(button);
    }
    column->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, &m_queue, &AnalysisQueue::cancel);
    connect(m_continue, &QPushButton::clicked, this, &QueueRow::continueRequested);
    // One button serves as both Discard and Dismiss. While an offer is shown it asks the owner to
    // discard; otherwise it clears the queue's closing line.
    connect(m_dismiss, &QPushButton::clicked, this, [this] {
        if (!m_resumeOffer.isEmpty()) {
            emit discardRequested();
            return;
        }
        m_queue.dismissClosingLine();
    });
    connect(&m_queue, &AnalysisQueue::changed, this, &QueueRow::refresh);
    // The elapsed time moves on between the queue's own changes.
    m_clock = new QTimer(this);
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, [this] { viewkit::syncText(m_time, m_queue.timeLine()); });
    refresh();
}

void QueueRow::setResumeOffer(const QString& text)
{
    m_resumeOffer = text;
    refresh();
}

void QueueRow::refresh()
{
    const bool running = m_queue.running();
    // A running queue wins over an offer, and both win over the closing line. An offer set during
    // a run therefore shows only once the run stops.
    const bool offering = !running && !m_resumeOffer.isEmpty();
    const bool closing = !running && !offering && !m_queue.closingLine().isEmpty();
    setVisible(running || offering || closing);
    if (running) {
        viewkit::syncText(m_status, m_queue.statusLine());
        viewkit::syncText(m_time, m_queue.timeLine());
        // The range is the total page count and the value the pages done, so 3 of 12 fills a
        // quarter. A total of 0 makes Qt show a busy bar.
        m_bar->setRange(0, m_queue.total());
        m_bar->setValue(m_queue.pagesDone());
        // Started once per run, because start on an active timer would restart its one-second
        // wait.
        if (!m_clock->isActive())
            m_clock->start();
    } else {
        m_clock->stop();
        viewkit::syncText(m_status, offering ? m_resumeOffer : m_queue.closingLine());
        viewkit::syncText(m_time, closing ? m_queue.timeLine() : QString());
    }
    m_bar->setVisible(running);
    m_time->setVisible(running || closing);
    m_cancel->setVisible(running);
    // After a cancel request, Cancel stays visible but disabled until the run ends.
    m_cancel->setEnabled(running && !m_queue.wasCancelled());
    m_continue->setVisible(offering);
    m_dismiss->setText(offering ? QStringLiteral("Discard") : QStringLiteral("Dismiss"));
    m_dismiss->setVisible(offering || closing);
}

} // namespace larkspire
