#pragma once

#include "report/ReportExport.h"
#include "report/ReportPreferences.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QFileDialog;

namespace larkspire {

// The client report's save dialog on the desktop: the platform's file dialog, opened in the
// project's Reports folder with the proposed name and the file type filter, with the report's options
// below the file list: the layout (plain or client-ready) and the consultant's name, as chosen last
// (kept in the settings), and "Include extended checks" (off each time the dialog opens).
class FileDialogReportSaveDialog : public ReportSaveDialog
{
public:
    // `settingsFile` empty = the application's QSettings.
    explicit FileDialogReportSaveDialog(QWidget* parent, const QString& settingsFile = QString())
        : m_parent(parent)
        , m_preferences(settingsFile)
    { }
    std::optional<QString> chooseFile(const ReportSaveRequest& request) override;
    bool includeExtendedChecks() const override { return m_includeExtendedChecks; }
    ReportLayout layout() const override { return m_layout; }
    QString consultant() const override { return m_consultant; }

    // Shows the dialog once it is set up and returns its result code; QDialog::exec() unless set. Tests fill
    // the dialog in and accept or reject it.
    void setPresenter(std::function<int(QFileDialog&)> presenter) { m_presenter = std::move(presenter); }

private:
    QPointer<QWidget> m_parent;
    ReportPreferences m_preferences;
    bool m_includeExtendedChecks = false;
    ReportLayout m_layout = ReportLayout::plain;
    QString m_consultant;
    std::function<int(QFileDialog&)> m_presenter;
};

} // namespace larkspire
