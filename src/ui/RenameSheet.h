#pragma once

#include "ui/Sheet.h"

class QLineEdit;

namespace larkspire {

// "Rename project": "Save" is enabled while the name holds more than white space; the text
// is handed on as typed (the store trims it), and the sheet closes after Save in every case.
class RenameSheet : public Sheet
{
    Q_OBJECT
public:
    RenameSheet(const QString& currentName, QWidget* parent);

    QLineEdit* nameField() const { return m_nameField; }

signals:
    void renameRequested(const QString& name);

private:
    QLineEdit* m_nameField = nullptr;
};

} // namespace larkspire
