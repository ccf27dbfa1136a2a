#pragma once

#include "projects/ProjectStore.h"

#include <QPointer>
#include <QWidget>

namespace larkspire {

// The projects-folder chooser the window gives its store: the desktop's directory dialog,
// modal over the window, with the store's prompt on its confirm button.
class FileDialogFolderChooser : public FolderChooser
{
public:
    explicit FileDialogFolderChooser(QWidget* parent = nullptr)
        : m_parent(parent)
    { }
    void setParent(QWidget* widget) { m_parent = widget; }

    std::optional<QString> chooseFolder(const QString& prompt, const QString& message) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace larkspire
