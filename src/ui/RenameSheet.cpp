/*
 * Sheet for renaming a project: "Save" is enabled only for a name with non-space content, and on
 * Save the sheet emits the text exactly as typed and then accepts.
 */
#include "ui/RenameSheet.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace larkspire {

RenameSheet::RenameSheet(const QString& currentName, QWidget* parent)
    : Sheet(QStringLiteral("Rename project"), 380, 12, Qt::AlignHCenter, parent)
{
    setObjectName(QStringLiteral("renameSheet"));
    m_nameField = new QLineEdit(currentName, this);
    m_nameField->setObjectName(QStringLiteral("renameField"));
    m_nameField->setPlaceholderText(QStringLiteral("Project name"));
    m_nameField->setAccessibleName(QStringLiteral("Project name"));
    body()->addWidget(m_nameField);
    QPushButton* save = addButtons(QStringLiteral("Save"), Qt::AlignHCenter);

    // Trimming means a name of only spaces counts as empty and keeps Save disabled.
    auto updateEnabled = [this, save] { save->setEnabled(!m_nameField->text().trimmed().isEmpty()); };
    connect(m_nameField, &QLineEdit::textChanged, this, updateEnabled);
    connect(save, &QPushButton::clicked, this, [this] {
        // The same check guards the handler itself, so a blank name is never emitted.
        if (m_nameField->text().trimmed().isEmpty())
            return;
        emit renameRequested(m_nameField->text());
        accept();
    });
    // Sets the initial state; for example, an empty current name starts with Save disabled.
    updateEnabled();
    // With the whole name selected, typing replaces it rather than appending to it.
    m_nameField->selectAll();
    m_nameField->setFocus();
}

} // namespace larkspire
