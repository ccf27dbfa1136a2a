/*
 * Builds the page view's full-analysis controls around a WorkspaceModel and redraws them from it.
 * The constructor adds a spacer and the Run button to the caller's FlowLayout. It wires Cancel
 * straight to the worker and sends Run out through runRequested. showWorkspace is called with the
 * page the view shows: it decides whether the worker's run and messages belong to that page and
 * syncs each control to match. showMessages rebuilds the message lines only when their text
 * changed.
 */
#include "ui/FullAnalysisBlock.h"

#include "ui/FlowLayout.h"
#include "ui/ReadinessPanel.h"
#include "ui/RunProgressRow.h"
#include "ui/ViewKit.h"
#include "workflow/WorkspaceModel.h"

#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace larkspire {

using appearance::TextStyle;

FullAnalysisBlock::FullAnalysisBlock(WorkspaceModel& worker, FlowLayout* modelRow, QWidget* parent)
    : TitledBlock(QStringLiteral("Full page analysis"), 10, parent)
    , m_worker(worker)
{
    m_runButton = new QPushButton(QStringLiteral("Run Full Analysis"), this);
    m_runButton->setObjectName(QStringLiteral("runFullAnalysis"));
    // The prominent button: the accent colour the platform gives default buttons.
    m_runButton->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: palette(highlight); color: palette(highlighted-text); border: none;"
        " border-radius: 5px; padding: 5px 14px; font-weight: 600; }"
        "QPushButton:disabled { background-color: palette(midlight); color: palette(mid); }"));
    // In a FlowLayout the spacer pushes the Run button to the right end of whatever line it lands
    // on.
    modelRow->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding));
    modelRow->addWidget(m_runButton);
    column()->addLayout(modelRow);
    // Why Run stays disabled, beside it: no model to run with.
    m_modelErrorLabel = viewkit::errorLabel(QStringLiteral("modelError"), this);
    column()->addWidget(m_modelErrorLabel);
    m_readinessPanel = new ReadinessPanel(m_worker, false, readiness::withoutModelNote(), this);
    column()->addWidget(m_readinessPanel);
    m_progressRow = new RunProgressRow(QString(), this);
    m_progressRow->setObjectName(QStringLiteral("analysisProgress"));
    column()->addWidget(m_progressRow);
    // No page check is needed here: the progress row is visible only during this page's own run.
    connect(m_progressRow, &RunProgressRow::cancelRequested, &m_worker, &WorkspaceModel::cancelFullAnalysis);
    m_otherRunLabel = viewkit::secondaryLabel(QString(), TextStyle::body, this);
    m_otherRunLabel->setObjectName(QStringLiteral("otherRun"));
    m_otherRunLabel->setVisible(false);
    column()->addWidget(m_otherRunLabel);
    m_messageBox = new QWidget(this);
    m_messageLines = new QVBoxLayout(m_messageBox);
    m_messageLines->setContentsMargins(0, 0, 0, 0);
    m_messageLines->setSpacing(4);
    column()->addWidget(m_messageBox);
    column()->addWidget(viewkit::secondaryLabel(
        QStringLiteral("Runs technical SEO, AI content and schema/content consistency in sequence."),
        TextStyle::caption, this));
    // Run is only forwarded; the owner decides what to start.
    connect(m_runButton, &QPushButton::clicked, this, &FullAnalysisBlock::runRequested);
}

bool FullAnalysisBlock::canRun() const
{
    // Without any model to choose, the technical audit and the structured-data detection still run; with
    // models installed, one is chosen first.
    const auto& state = m_worker.readiness();
    // With readiness still unknown and no model chosen, this is false, so Run stays disabled until
    // the worker reports a readiness.
    return !m_worker.selectedModel().isEmpty() || (state && *state != readiness::State::ready);
}

void FullAnalysisBlock::showWorkspace(const QUuid& projectID, const QUuid& pageID)
{
    // A run and its messages show on the page they are for; another page only says what runs.
    const auto& target = m_worker.fullAnalysisTarget();
    // Both ids must match: the same page id under another project does not count as this page's
    // run.
    const bool ownRun
        = m_worker.fullAnalysisRunning() && target && target->projectID == projectID && target->pageID == pageID;
    viewkit::syncText(m_runButton, ownRun ? QStringLiteral("Running…") : QStringLiteral("Run Full Analysis"));
    // Disabled whenever the worker reports busy, on every page, and also whenever canRun fails.
    viewkit::syncEnabled(m_runButton, !m_worker.busy() && canRun());
    const QString runTip = m_worker.selectedModel().isEmpty() ? readiness::withoutModelNote() : QString();
    if (m_runButton->toolTip() != runTip)
        m_runButton->setToolTip(runTip);
    viewkit::syncVisible(m_progressRow, ownRun);
    // Text and detail are set even while the row is hidden, so it shows current values the moment
    // it appears.
    m_progressRow->setText(m_worker.analysisStage());
    m_progressRow->setDetail(m_worker.analysisProgress());
    const bool otherRunning = m_worker.fullAnalysisRunning() && !ownRun && target;
    if (otherRunning) {
        const QString path = QUrl(target->url).path();
        viewkit::syncText(m_otherRunLabel,
                          QStringLiteral("Full analysis of %1 running…").arg(path.isEmpty() ? target->url : path));
    }
    viewkit::syncVisible(m_otherRunLabel, otherRunning);

    const auto& errorsFor = m_worker.analysisErrorsTarget();
    const bool ownMessages = errorsFor && errorsFor->projectID == projectID && errorsFor->pageID == pageID;
    // For another page, an empty list and no notice go through, which clears any lines left from a
    // page shown before.
    showMessages(ownMessages ? m_worker.analysisErrors() : QStringList(),
                 ownMessages ? m_worker.analysisNotice() : std::nullopt);
    // The model error shows only while no AI models are listed; once any exist, it is cleared.
    viewkit::syncMessage(m_modelErrorLabel, m_worker.aiModels().isEmpty() ? m_worker.aiError() : std::nullopt);
}

void FullAnalysisBlock::showMessages(const QStringList& errors, const std::optional<QString>& notice)
{
    // The same errors and notice as last time: the existing widgets stay and nothing is rebuilt.
    if (m_shownErrors == errors && m_shownNotice == notice)
        return;
    m_shownErrors = errors;
    m_shownNotice = notice;
    const viewkit::QuietRebuild quiet(m_messageBox);
    viewkit::clearLayout(m_messageLines);
    // Nulled before rebuilding, so noticeLabel() returns null unless this build adds a notice.
    m_noticeLabel = nullptr;
    for (const QString& line : m_shownErrors)
        m_messageLines->addWidget(
            viewkit::symbolLine(Symbol::triangle, line, TextStyle::body, appearance::orange(), this));
    // After a cancel: what was kept and what was not run, as plain news rather than a warning.
    if (m_shownNotice) {
        m_noticeLabel = viewkit::label(*m_shownNotice, TextStyle::body, this);
        m_noticeLabel->setObjectName(QStringLiteral("analysisNotice"));
        m_messageLines->addWidget(m_noticeLabel);
    }
}

} // namespace larkspire
