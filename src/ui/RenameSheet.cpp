#include "ui/RenameSheet.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace larkspire {

RenameSheet::RenameSheet(const QString& currentName, QWidget* parent)
    : Sheet(QStringLiteral("Rename project"), 380, 12, Qt::AlignHCenter, parent)
{
    setObjectName(QStringLiteral("renameSheet"));
    name = new QLineEdit(currentName, this);
    name->setObjectName(QStringLiteral("renameField"));
    name->setPlaceholderText(QStringLiteral("Project name"));
    name->setAccessibleName(QStringLiteral("Project name"));
    body()->addWidget(name);
    QPushButton* save = addButtons(QStringLiteral("Save"), Qt::AlignHCenter);

    auto updateEnabled = [this, save] { save->setEnabled(!name->text().trimmed().isEmpty()); };
    connect(name, &QLineEdit::textChanged, this, updateEnabled);
    connect(save, &QPushButton::clicked, this, [this] {
        if (name->text().trimmed().isEmpty())
            return;
        emit renameRequested(name->text());
        accept();
    });
    updateEnabled();
    name->selectAll();
    name->setFocus();
}

} // namespace larkspire
