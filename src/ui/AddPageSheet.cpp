#include "ui/AddPageSheet.h"

#include "core/PageAddress.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace larkspire {

AddPageSheet::AddPageSheet(QWidget* parent)
    : Sheet(QStringLiteral("Add page"), 470, 12, Qt::AlignLeft, parent)
{
    setObjectName(QStringLiteral("addPageSheet"));
    url = new QLineEdit(this);
    url->setObjectName(QStringLiteral("pageURLField"));
    url->setPlaceholderText(QStringLiteral("https://www.example.com/service/"));
    url->setAccessibleName(QStringLiteral("Page address"));
    body()->addWidget(url);
    QPushButton* add = addButtons(QStringLiteral("Add"), Qt::AlignRight);

    auto updateEnabled = [this, add] { add->setEnabled(validURL(url->text()).has_value()); };
    connect(url, &QLineEdit::textChanged, this, updateEnabled);
    connect(add, &QPushButton::clicked, this, [this] {
        if (validURL(url->text()))
            emit addRequested(url->text());
    });
    updateEnabled();
    url->setFocus();
}

} // namespace larkspire
