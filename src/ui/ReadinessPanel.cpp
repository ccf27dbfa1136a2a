/*
 * Shows whether the local Ollama server can run the AI stages, using only what the WorkspaceModel
 * reports, and rebuilds every text and visibility in refresh(). The constructor builds a message,
 * a secondary note and two buttons. It then connects four worker signals to refresh, so the panel
 * follows changes in readiness, the model list and both running flags. "Copy command" puts the
 * pull command for the suggested model on the clipboard, and "Check again" calls the worker's
 * models(). The final refresh() in the constructor shows the current state before any signal
 * arrives.
 */
#include "ui/ReadinessPanel.h"

#include "ui/Appearance.h"
#include "ui/ViewKit.h"
#include "workflow/WorkspaceModel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace larkspire {

using appearance::TextStyle;

ReadinessPanel::ReadinessPanel(WorkspaceModel& worker, bool alwaysShown, QString withoutModel, QWidget* parent)
    : QWidget(parent)
    , m_worker(worker)
    , m_alwaysShown(alwaysShown)
    , m_withoutModel(std::move(withoutModel))
{
    setObjectName(QStringLiteral("readinessPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_message = viewkit::label(QString(), TextStyle::body, this, viewkit::Selectable::yes);
    m_message->setObjectName(QStringLiteral("readinessMessage"));
    column->addWidget(m_message);
    m_note = viewkit::secondaryLabel(QString(), TextStyle::caption, this);
    m_note->setObjectName(QStringLiteral("readinessNote"));
    column->addWidget(m_note);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_copyButton = new QPushButton(QStringLiteral("Copy command"), this);
    m_copyButton->setObjectName(QStringLiteral("copyCommandButton"));
    m_copyButton->setAutoDefault(false);
    m_checkButton = new QPushButton(QStringLiteral("Check again"), this);
    m_checkButton->setObjectName(QStringLiteral("checkAgainButton"));
    m_checkButton->setAutoDefault(false);
    buttons->addWidget(m_copyButton);
    buttons->addWidget(m_checkButton);
    buttons->addStretch(1);
    column->addLayout(buttons);

    // The suggested model is read at click time, so the copied command follows any later change in
    // the worker.
    connect(m_copyButton, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(readiness::pullCommand(m_worker.suggestedModel())); });
    connect(m_checkButton, &QPushButton::clicked, this, [this] { m_worker.models(); });
    // Each of these signals changes something refresh() reads: the state, the model count, or
    // whether the worker is busy.
    for (auto signal : {&WorkspaceModel::readinessChanged, &WorkspaceModel::aiModelsChanged,
                        &WorkspaceModel::aiRunningChanged, &WorkspaceModel::fullAnalysisRunningChanged})
        connect(&worker, signal, this, &ReadinessPanel::refresh);
    // Without this call the labels would stay empty until the worker's first signal.
    refresh();
}

void ReadinessPanel::refresh()
{
    // An empty optional means Ollama has not been looked at yet. That case shows "Looking for
    // Ollama…" and hides both buttons.
    const std::optional<readiness::State>& state = m_worker.readiness();
    // Comparing an empty optional with a value gives false, so the "not looked yet" case is never
    // treated as ready.
    const bool ready = state == readiness::State::ready;
    QString message;
    QString note;
    if (!state) {
        message = QStringLiteral("Looking for Ollama…");
    } else if (ready) {
        const qsizetype count = m_worker.aiModels().size();
        // The singular wording applies only to exactly one model: 0 gives "0 models" and 3 gives
        // "3 models".
        message = count == 1 ? QStringLiteral("Ollama is ready with 1 model.")
                             : QStringLiteral("Ollama is ready with %1 models.").arg(count);
        // The best-fit note appears only when the worker names a model. Otherwise the note stays
        // empty and is hidden.
        if (!m_worker.bestFitModel().isEmpty())
            note = QStringLiteral("%1 fits this computer's %2 of memory best.")
                       .arg(m_worker.bestFitModel(), readiness::memoryText(m_worker.memoryBytes()));
    } else {
        message = readiness::advice(*state, m_worker.suggestedModel());
        // For noModel, the sentence about the suggested model ends in a space so that
        // m_withoutModel follows it as a second sentence.
        if (*state == readiness::State::noModel)
            note = QStringLiteral("%1 suits this computer's %2 of memory. ")
                       .arg(m_worker.suggestedModel(), readiness::memoryText(m_worker.memoryBytes()));
        // Every state that is known but not ready ends with the caller's text. If both parts are
        // empty, the note is hidden.
        note += m_withoutModel;
    }
    viewkit::syncText(m_message, message);
    viewkit::syncText(m_note, note);
    viewkit::syncVisible(m_note, !note.isEmpty());
    // The copy button is useful only when a model must be installed, so it shows in noModel alone.
    viewkit::syncVisible(m_copyButton, state == readiness::State::noModel);
    // Check again shows once a state is known, and either while not ready or always in an
    // alwaysShown panel. For example, ready with alwaysShown false hides it.
    viewkit::syncVisible(m_checkButton, state.has_value() && (!ready || m_alwaysShown));
    // Re-evaluated on every refresh, including those triggered by the two running-change signals.
    viewkit::syncEnabled(m_checkButton, !m_worker.busy());
    // A panel that is not alwaysShown stays hidden both while Ollama is still being looked for and
    // once it is ready.
    viewkit::syncVisible(this, m_alwaysShown || (state.has_value() && !ready));
}

} // namespace larkspire
