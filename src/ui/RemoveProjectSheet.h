#pragma once

#include "ui/Sheet.h"

#include <optional>

class QCheckBox;
class QLabel;

namespace larkspire {

// "Remove project?": removal detaches the project from the list; the toggle (always off when
// the sheet opens) also sends its folder to the Trash. The explanation under the toggle
// follows it live. The window keeps the sheet open when the removal fails.
class RemoveProjectSheet : public Sheet
{
    Q_OBJECT
public:
    // projectName: the selected project's name, or none when no project is selected.
    RemoveProjectSheet(const std::optional<QString>& projectName, QWidget* parent);

    QCheckBox* deleteFolderToggle() const { return m_deleteFolderToggle; }
    QLabel* explanationLabel() const { return m_explanationLabel; }
    bool deleteClientFolder() const;
    QLabel* errorLabel() const { return m_errorLabel; }
    // A failed removal is told here too, where the user is looking.
    void showError(const QString& text);

signals:
    void removeRequested(bool deleteFolder);

private:
    void updateExplanation();

    QCheckBox* m_deleteFolderToggle = nullptr;
    QLabel* m_explanationLabel = nullptr;
    QLabel* m_errorLabel = nullptr;
};

} // namespace larkspire
