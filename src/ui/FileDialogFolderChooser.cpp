#include "ui/FileDialogFolderChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QStandardPaths>

namespace larkspire {

namespace {

// Qt's directory dialog refuses a folder that does not exist yet; a consultant typing the name
// of a new projects folder is offered to create it.
class FolderDialog : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        const QStringList chosen = selectedFiles();
        const QString path = chosen.isEmpty() ? QString() : chosen.first();
        if (!path.isEmpty() && !QFileInfo::exists(path)) {
            const auto answer = QMessageBox::question(
                this, QStringLiteral("Create folder?"),
                QStringLiteral("The folder “%1” does not exist yet. Create it?").arg(QDir::toNativeSeparators(path)),
                QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes);
            if (answer != QMessageBox::Yes)
                return;
            if (!QDir().mkpath(path)) {
                QMessageBox::warning(
                    this, QStringLiteral("Create folder?"),
                    QStringLiteral("The folder “%1” could not be created.").arg(QDir::toNativeSeparators(path)));
                return;
            }
        }
        QFileDialog::accept();
    }
};

} // namespace

std::optional<QString> FileDialogFolderChooser::chooseFolder(const QString& prompt, const QString& message)
{
    FolderDialog dialog(m_parent, prompt);
    // Qt's own dialog, so that the explanation can stand in it: as a window title it was cut.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::ReadOnly, false); // new folders may be made from the dialog
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    dialog.setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog.setWindowModality(Qt::WindowModal);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        auto* explanation = new QLabel(message, &dialog);
        explanation->setObjectName(QStringLiteral("folderExplanation"));
        explanation->setTextFormat(Qt::PlainText);
        explanation->setWordWrap(true);
        grid->addWidget(explanation, grid->rowCount(), 0, 1, grid->columnCount());
    }
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    return chosen.first();
}

} // namespace larkspire
