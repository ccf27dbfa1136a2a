#include "ui/FileDialogReportSaveDialog.h"

#include <QDir>
#include <QFileDialog>

namespace larkspire {

std::optional<QString> FileDialogReportSaveDialog::chooseFile(const ReportSaveRequest& request)
{
    QFileDialog dialog(parent, QStringLiteral("Export Client Report"), request.directory, request.nameFilter());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.fileSuffixes.isEmpty())
        dialog.setDefaultSuffix(request.fileSuffixes.first());
    dialog.selectFile(QDir(request.directory).filePath(request.proposedName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

} // namespace larkspire
