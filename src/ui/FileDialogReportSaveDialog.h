#pragma once

#include "report/ReportExport.h"

#include <QPointer>
#include <QWidget>

namespace larkspire {

// The client report's save dialog on the desktop: the platform's file dialog, opened in the
// project's Reports folder with the proposed name and the file type filter, with an "Include extended checks"
// option below the file list (off each time the dialog opens).
class FileDialogReportSaveDialog : public ReportSaveDialog
{
public:
    explicit FileDialogReportSaveDialog(QWidget* parent)
        : m_parent(parent)
    { }
    std::optional<QString> chooseFile(const ReportSaveRequest& request) override;
    bool includeExtendedChecks() const override { return m_includeExtendedChecks; }

private:
    QPointer<QWidget> m_parent;
    bool m_includeExtendedChecks = false;
};

} // namespace larkspire
