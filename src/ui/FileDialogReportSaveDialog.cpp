#include "ui/FileDialogReportSaveDialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>

namespace larkspire {

std::optional<QString> FileDialogReportSaveDialog::chooseFile(const ReportSaveRequest& request)
{
    QFileDialog dialog(m_parent, QStringLiteral("Export Client Report"), request.directory, request.nameFilter());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.fileSuffixes.isEmpty())
        dialog.setDefaultSuffix(request.fileSuffixes.first());
    // The option lives inside the dialog, which a platform's native dialog would not allow.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.selectFile(QDir(request.directory).filePath(request.proposedName));
    auto* include = new QCheckBox(QStringLiteral("Include extended checks"), &dialog);
    include->setObjectName(QStringLiteral("includeExtendedChecks"));
    include->setChecked(false);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(include, grid->rowCount(), 0, 1, grid->columnCount());
    m_includeExtendedChecks = false;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    m_includeExtendedChecks = include->isChecked();
    return dialog.selectedFiles().first();
}

} // namespace larkspire
