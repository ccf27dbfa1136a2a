#pragma once

#include "ui/Sheet.h"

class QLabel;
class QLineEdit;

namespace larkspire {

// "Add page": one address. "Add" is enabled while the address passes the page address rule;
// the window closes the sheet once the store has the page (new or already present).
class AddPageSheet : public Sheet
{
    Q_OBJECT
public:
    explicit AddPageSheet(QWidget* parent);

    QLineEdit* urlField() const { return m_urlField; }
    // Says why an address with a user name or password cannot be added; hidden otherwise.
    QLabel* addressMessage() const { return m_addressMessage; }

signals:
    void addRequested(const QString& url);

private:
    QLineEdit* m_urlField = nullptr;
    QLabel* m_addressMessage = nullptr;
};

} // namespace larkspire
