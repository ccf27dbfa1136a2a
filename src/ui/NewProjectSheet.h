#pragma once

#include "ui/Sheet.h"

class QLabel;
class QLineEdit;

namespace larkspire {

// "New website project": a name (optional: the store names a nameless project after its
// host) and the first page's address. "Create" is enabled while the address passes the
// page address rule; it asks the window to create and the window closes the sheet when the
// store accepts.
class NewProjectSheet : public Sheet
{
    Q_OBJECT
public:
    explicit NewProjectSheet(QWidget* parent);

    QLineEdit* nameField() const { return m_nameField; }
    QLineEdit* urlField() const { return m_urlField; }
    // Says why an address with a user name or password cannot be used; hidden otherwise.
    QLabel* addressMessage() const { return m_addressMessage; }

signals:
    void createRequested(const QString& name, const QString& url);

private:
    void updateEnabled();

    QLineEdit* m_nameField = nullptr;
    QLineEdit* m_urlField = nullptr;
    QLabel* m_addressMessage = nullptr;
};

} // namespace larkspire
