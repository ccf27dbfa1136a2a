/*
 * Confirmation sheet for removing a project, built on Sheet. It shows a sentence naming the
 * project, a toggle that also moves the folder to the Trash, an explanation that follows the
 * toggle, a hidden error line and a destructive "Remove Project" button. Clicking the button only
 * emits removeRequested with the toggle's state; the sheet never closes itself, so the receiver
 * decides and can call showError to report a failure in place. Text changes refit the height only
 * while the sheet is visible, because Sheet's showEvent fits it on showing.
 */
#include "ui/RemoveProjectSheet.h"

#include "ui/Appearance.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace larkspire {

RemoveProjectSheet::RemoveProjectSheet(const std::optional<QString>& projectName, QWidget* parent)
    : Sheet(QStringLiteral("Remove project?"), 490, 16, Qt::AlignLeft, parent)
{
    setObjectName(QStringLiteral("removeProjectSheet"));
    // When no project is selected, the sentence falls back to "this project" instead of a name.
    auto* sentence = new QLabel(QStringLiteral("Remove ") + projectName.value_or(QStringLiteral("this project"))
                                    + QStringLiteral(" from Larkspire?"),
                                this);
    sentence->setObjectName(QStringLiteral("removeSentence"));
    appearance::makePlain(sentence);
    sentence->setWordWrap(true);
    body()->addWidget(sentence);

    m_deleteFolderToggle
        = new QCheckBox(QStringLiteral("Also move the client project folder and its reports to Trash"), this);
    m_deleteFolderToggle->setObjectName(QStringLiteral("deleteFolderToggle"));
    // The toggle is set explicitly, so every opening starts with the folder kept.
    m_deleteFolderToggle->setChecked(false);
    body()->addWidget(m_deleteFolderToggle);

    m_explanationLabel = new QLabel(this);
    m_explanationLabel->setObjectName(QStringLiteral("removeExplanation"));
    appearance::makePlain(m_explanationLabel);
    m_explanationLabel->setWordWrap(true);
    m_explanationLabel->setFont(appearance::font(appearance::TextStyle::caption, font()));
    appearance::setTextColour(m_explanationLabel, appearance::secondaryColour(palette()));
    body()->addWidget(m_explanationLabel);

    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("removeError"));
    appearance::makePlain(m_errorLabel);
    m_errorLabel->setWordWrap(true);
    appearance::setTextColour(m_errorLabel, appearance::red());
    // The error can be selected and copied, but not edited or followed as a link.
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Hidden until showError gives it text, so a first removal attempt shows no empty red line.
    m_errorLabel->hide();
    body()->addWidget(m_errorLabel);

    // Destructive, so the button is never the default and Return cannot trigger a removal.
    QPushButton* remove = addButtons(QStringLiteral("Remove Project"), Qt::AlignRight, Action::destructive);
    remove->setObjectName(QStringLiteral("removeProjectButton"));
    // The prominent, red-tinted style of a destructive confirmation.
    remove->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: #D02B20; color: white; border: 1px solid #A8221A; border-radius: 5px;"
        " padding: 4px 14px; font-weight: 600; }"
        "QPushButton:hover { background-color: #DC3A2F; }"
        "QPushButton:pressed { background-color: #B5251B; }"
        "QPushButton:focus { border: 2px solid #7A1711; }"));

    connect(m_deleteFolderToggle, &QCheckBox::toggled, this, &RemoveProjectSheet::updateExplanation);
    // The toggle is read at click time. The sheet is not accepted here, so it stays open until the
    // receiver closes it.
    connect(remove, &QPushButton::clicked, this, [this] { emit removeRequested(m_deleteFolderToggle->isChecked()); });
    // Fills in the explanation for the initial unchecked state; the toggled signal fires only on
    // later changes.
    updateExplanation();
    // addButtons has already created Cancel. Focusing it keeps the keyboard away from the
    // destructive button.
    cancelButton()->setFocus();
}

void RemoveProjectSheet::showError(const QString& text)
{
    m_errorLabel->setText(text);
    m_errorLabel->show();
    // A hidden sheet is sized by showEvent when it appears, so refitting is needed only while it
    // is on screen.
    if (isVisible())
        fitHeight();
}

bool RemoveProjectSheet::deleteClientFolder() const
{
    // Holds the same value that removeRequested carries.
    return m_deleteFolderToggle->isChecked();
}

void RemoveProjectSheet::updateExplanation()
{
    m_explanationLabel->setText(
        m_deleteFolderToggle->isChecked()
            ? QStringLiteral(
                "The dedicated project folder will be moved to the Trash, where it can normally be recovered.")
            : QStringLiteral(
                "All project files and reports will remain on disk. Only the workspace listing will change."));
    // The two explanations wrap to different line counts, so the height is refitted while the
    // sheet is visible.
    if (isVisible())
        fitHeight();
}

} // namespace larkspire
