#include "ui/NewProjectSheet.h"

#include "core/PageAddress.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace larkspire {

NewProjectSheet::NewProjectSheet(QWidget* parent)
    : Sheet(QStringLiteral("New website project"), 420, 12, Qt::AlignLeft, parent)
{
    setObjectName(QStringLiteral("newProjectSheet"));
    name = new QLineEdit(this);
    name->setObjectName(QStringLiteral("projectNameField"));
    name->setPlaceholderText(QStringLiteral("Project name"));
    name->setAccessibleName(QStringLiteral("Project name"));
    url = new QLineEdit(this);
    url->setObjectName(QStringLiteral("websiteURLField"));
    url->setPlaceholderText(QStringLiteral("Website URL"));
    url->setAccessibleName(QStringLiteral("Website URL"));
    body()->addWidget(name);
    body()->addWidget(url);
    QPushButton* create = addButtons(QStringLiteral("Create"), Qt::AlignRight);

    connect(url, &QLineEdit::textChanged, this, &NewProjectSheet::updateEnabled);
    connect(create, &QPushButton::clicked, this, [this] {
        if (validURL(url->text()))
            emit createRequested(name->text(), url->text());
    });
    updateEnabled();
    setTabOrder(name, url);
    name->setFocus();
}

void NewProjectSheet::updateEnabled()
{
    actionButton()->setEnabled(validURL(url->text()).has_value());
}

} // namespace larkspire
