#pragma once

#include "ui/Sheet.h"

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

    QLineEdit* nameField() const { return name; }
    QLineEdit* urlField() const { return url; }

signals:
    void createRequested(const QString& name, const QString& url);

private:
    void updateEnabled();

    QLineEdit* name = nullptr;
    QLineEdit* url = nullptr;
};

} // namespace larkspire
