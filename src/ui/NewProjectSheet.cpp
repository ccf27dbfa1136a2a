/*
 * Builds the new-project sheet from a name field, an address field, a caption for addresses that
 * carry credentials, and a Create button. Each edit of the address runs updateEnabled, which
 * enables Create and shows or hides the caption. Create emits createRequested only when validURL
 * accepts the address.
 */
#include "ui/NewProjectSheet.h"

#include "core/PageAddress.h"
#include "ui/ViewKit.h"

#include <QLabel>

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace larkspire {

NewProjectSheet::NewProjectSheet(QWidget* parent)
    : Sheet(QStringLiteral("New website project"), 420, 12, Qt::AlignLeft, parent)
{
    setObjectName(QStringLiteral("newProjectSheet"));
    m_nameField = new QLineEdit(this);
    m_nameField->setObjectName(QStringLiteral("projectNameField"));
    m_nameField->setPlaceholderText(QStringLiteral("Project name"));
    m_nameField->setAccessibleName(QStringLiteral("Project name"));
    m_urlField = new QLineEdit(this);
    m_urlField->setObjectName(QStringLiteral("websiteURLField"));
    m_urlField->setPlaceholderText(QStringLiteral("Website URL"));
    m_urlField->setAccessibleName(QStringLiteral("Website URL"));
    body()->addWidget(m_nameField);
    body()->addWidget(m_urlField);
    m_addressMessage = viewkit::secondaryLabel(QString(), appearance::TextStyle::caption, this);
    m_addressMessage->setObjectName(QStringLiteral("addressMessage"));
    body()->addWidget(m_addressMessage);
    QPushButton* create = addButtons(QStringLiteral("Create"), Qt::AlignRight);

    // Only the address is watched, because the name never decides whether Create is enabled.
    connect(m_urlField, &QLineEdit::textChanged, this, &NewProjectSheet::updateEnabled);
    connect(create, &QPushButton::clicked, this, [this] {
        // The click checks the address itself rather than relying on the button's enabled state.
        if (validURL(m_urlField->text()))
            emit createRequested(m_nameField->text(), m_urlField->text());
    });
    // Run once so that the button and the caption match the empty starting address.
    updateEnabled();
    setTabOrder(m_nameField, m_urlField);
    m_nameField->setFocus();
}

void NewProjectSheet::updateEnabled()
{
    actionButton()->setEnabled(validURL(m_urlField->text()).has_value());
    // Remembered so that the sheet refits its height only when the caption appears or disappears,
    // not on every keystroke.
    const bool wasHidden = m_addressMessage->isHidden();
    viewkit::syncMessage(m_addressMessage,
                         hasCredentials(m_urlField->text()) ? std::optional(CredentialsError().description())
                                                            : std::nullopt);
    if (m_addressMessage->isHidden() != wasHidden)
        fitHeight();
}

} // namespace larkspire
