#pragma once

#include "ui/Sheet.h"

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

signals:
    void addRequested(const QString& url);

private:
    QLineEdit* m_urlField = nullptr;
};

} // namespace larkspire
