#pragma once

#include "report/ClientReport.h"
#include "report/UnifiedClientReport.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace larkspire {

// What a save dialog for a client report offers.
struct ReportSaveRequest
{
    QString directory; // the folder the dialog opens in
    QString proposedName; // "Website-Review.pdf" or "Website-Review.md"
    QString fileTypeName; // "PDF" or "Plain text"
    QStringList fileSuffixes; // without dots, the first one is the default

    // A QFileDialog name filter, e.g. "PDF (*.pdf)".
    QString nameFilter() const;
};

// The modal save dialog of the report export: the window shows a QFileDialog, tests and the
// command line answer without a window.
class ReportSaveDialog
{
public:
    virtual ~ReportSaveDialog() = default;
    // The chosen file, or nothing when the user cancels.
    virtual std::optional<QString> chooseFile(const ReportSaveRequest& request) = 0;
    // The dialog's "Include extended checks" option as the user left it (off unless the dialog offers it).
    virtual bool includeExtendedChecks() const { return false; }
    // The layout and the consultant's name as the user left them (plain and none unless the dialog offers them).
    virtual ReportLayout layout() const { return ReportLayout::plain; }
    virtual QString consultant() const { return QString(); }
};

// The outcome of one export; both empty when the user cancelled.
struct ReportExportResult
{
    std::optional<QString> file; // the file that was written
    std::optional<QString> error; // the text for the workspace's `error`
};

// Writes the client report of a page as a PDF or as Markdown to a file the user chooses.
class ReportExport
{
public:
    static ReportSaveRequest saveRequest(const QString& reportsDirectory, bool pdf);

    // Writes the report to filePath, replacing an existing file whole; throws larkspire::Error.
    // PDF needs a QGuiApplication.
    static void write(const UnifiedClientReport& report, const QString& filePath, bool pdf);
    // The same in the client-ready layout.
    static void write(const ClientReport& report, const QString& filePath, bool pdf);

    // The whole action: asks `reportsDirectory` for the project's Reports folder (made before the
    // dialog is shown; it throws larkspire::Error when it cannot be had), shows the dialog there and
    // writes the chosen file in the layout, with the consultant and the extended checks the dialog's options
    // say. A cancelled dialog writes nothing and reports nothing.
    static ReportExportResult run(const UnifiedClientReport& report, const std::function<QString()>& reportsDirectory,
                                  ReportSaveDialog& dialog, bool pdf);
};

} // namespace larkspire
