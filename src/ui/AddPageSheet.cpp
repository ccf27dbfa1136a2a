/*
 * Builds the Add page sheet, which has an address field, a message line under it and an Add
 * button, and passes the typed address on through addRequested. Each text change reruns one check:
 * Add is enabled only for an address that validURL accepts, and the credentials message shows when
 * the address holds a user name or password.
 */
#include "ui/AddPageSheet.h"

#include "core/PageAddress.h"
#include "ui/ViewKit.h"

#include <QLabel>

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace larkspire {

AddPageSheet::AddPageSheet(QWidget* parent)
    : Sheet(QStringLiteral("Add page"), 470, 12, Qt::AlignLeft, parent)
{
    setObjectName(QStringLiteral("addPageSheet"));
    m_urlField = new QLineEdit(this);
    m_urlField->setObjectName(QStringLiteral("pageURLField"));
    m_urlField->setPlaceholderText(QStringLiteral("https://www.example.com/service/"));
    m_urlField->setAccessibleName(QStringLiteral("Page address"));
    body()->addWidget(m_urlField);
    m_addressMessage = viewkit::secondaryLabel(QString(), appearance::TextStyle::caption, this);
    m_addressMessage->setObjectName(QStringLiteral("addressMessage"));
    body()->addWidget(m_addressMessage);
    QPushButton* add = addButtons(QStringLiteral("Add"), Qt::AlignRight);

    auto updateEnabled = [this, add] {
        add->setEnabled(validURL(m_urlField->text()).has_value());
        // The sheet refits its height only when the message line appears or disappears, not on
        // every keystroke.
        const bool wasHidden = m_addressMessage->isHidden();
        viewkit::syncMessage(m_addressMessage,
                             hasCredentials(m_urlField->text()) ? std::optional(CredentialsError().description())
                                                                : std::nullopt);
        if (m_addressMessage->isHidden() != wasHidden)
            fitHeight();
    };
    connect(m_urlField, &QLineEdit::textChanged, this, updateEnabled);
    // The address is checked again on click, so addRequested carries only an address that validURL
    // accepts.
    connect(add, &QPushButton::clicked, this, [this] {
        if (validURL(m_urlField->text()))
            emit addRequested(m_urlField->text());
    });
    // Runs once so that the button and the message match the field before any typing.
    updateEnabled();
    m_urlField->setFocus();
}

} // namespace larkspire
