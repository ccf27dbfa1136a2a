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
    auto* sentence = new QLabel(QStringLiteral("Remove ") + projectName.value_or(QStringLiteral("this project"))
                                    + QStringLiteral(" from Larkspire?"),
                                this);
    sentence->setObjectName(QStringLiteral("removeSentence"));
    appearance::makePlain(sentence);
    sentence->setWordWrap(true);
    body()->addWidget(sentence);

    toggle = new QCheckBox(QStringLiteral("Also move the client project folder and its reports to Trash"), this);
    toggle->setObjectName(QStringLiteral("deleteFolderToggle"));
    toggle->setChecked(false);
    body()->addWidget(toggle);

    explanation = new QLabel(this);
    explanation->setObjectName(QStringLiteral("removeExplanation"));
    appearance::makePlain(explanation);
    explanation->setWordWrap(true);
    explanation->setFont(appearance::font(appearance::TextStyle::caption, font()));
    appearance::setTextColour(explanation, appearance::secondaryColour(palette()));
    body()->addWidget(explanation);

    error = new QLabel(this);
    error->setObjectName(QStringLiteral("removeError"));
    appearance::makePlain(error);
    error->setWordWrap(true);
    appearance::setTextColour(error, appearance::red());
    error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    error->hide();
    body()->addWidget(error);

    QPushButton* remove = addButtons(QStringLiteral("Remove Project"), Qt::AlignRight, Action::destructive);
    remove->setObjectName(QStringLiteral("removeProjectButton"));
    // The prominent, red-tinted style of a destructive confirmation.
    remove->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: #D02B20; color: white; border: 1px solid #A8221A; border-radius: 5px;"
        " padding: 4px 14px; font-weight: 600; }"
        "QPushButton:hover { background-color: #DC3A2F; }"
        "QPushButton:pressed { background-color: #B5251B; }"
        "QPushButton:focus { border: 2px solid #7A1711; }"));

    connect(toggle, &QCheckBox::toggled, this, &RemoveProjectSheet::updateExplanation);
    connect(remove, &QPushButton::clicked, this, [this] { emit removeRequested(toggle->isChecked()); });
    updateExplanation();
    cancelButton()->setFocus();
}

void RemoveProjectSheet::showError(const QString& text)
{
    error->setText(text);
    error->show();
    if (isVisible())
        fitHeight();
}

bool RemoveProjectSheet::deleteClientFolder() const
{
    return toggle->isChecked();
}

void RemoveProjectSheet::updateExplanation()
{
    explanation->setText(
        toggle->isChecked()
            ? QStringLiteral(
                "The dedicated project folder will be moved to the Trash, where it can normally be recovered.")
            : QStringLiteral(
                "All project files and reports will remain on disk. Only the workspace listing will change."));
    if (isVisible())
        fitHeight();
}

} // namespace larkspire
