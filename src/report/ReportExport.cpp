/*
 * Builds the save-dialog request for a client report and writes the report the user picks as a PDF
 * or as Markdown. run() drives the order of calls: it resolves the reports folder, asks the dialog
 * for a file using saveRequest(), then reads the dialog's layout and option getters and passes a
 * UnifiedClientReport or a ClientReport to the matching write() overload. Markdown goes through
 * writeWhole, which commits a QSaveFile. PDF goes through the report's own savePDF. Thrown
 * larkspire::Error values come back as message text in the result and are not propagated.
 */
#include "report/ReportExport.h"

#include "core/Error.h"

#include <QDir>
#include <QSaveFile>

namespace larkspire {

// Each suffix becomes a glob pattern and the patterns are joined with spaces. For example, "Plain
// text" with suffixes {"md", "txt"} gives "Plain text (*.md *.txt)". With no suffixes the
// parentheses are empty.
QString ReportSaveRequest::nameFilter() const
{
    QStringList patterns;
    for (const QString& suffix : fileSuffixes)
        patterns << QStringLiteral("*.") + suffix;
    return fileTypeName + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

namespace {

void writeWhole(const QByteArray& bytes, const QString& filePath)
{
    // Written beside the destination and renamed into place: an existing report is replaced whole or kept.
    QSaveFile file(filePath);
    // The short-circuit order means commit() runs only after a successful open and a full write. A
    // short write counts as failure, and the uncommitted temporary file is then discarded by
    // QSaveFile.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw FileError(file.errorString());
}

} // namespace

// The proposed file name and the file type differ only by format. For Markdown, "md" is listed
// first, so it is the default suffix.
ReportSaveRequest ReportExport::saveRequest(const QString& reportsDirectory, bool pdf)
{
    if (pdf)
        return {reportsDirectory, QStringLiteral("Website-Review.pdf"), QStringLiteral("PDF"), {QStringLiteral("pdf")}};
    return {reportsDirectory,
            QStringLiteral("Website-Review.md"),
            QStringLiteral("Plain text"),
            {QStringLiteral("md"), QStringLiteral("txt")}};
}

void ReportExport::write(const UnifiedClientReport& report, const QString& filePath, bool pdf)
{
    if (pdf) {
        report.savePDF(filePath);
        return;
    }
    // markdown() stamps the current time, and the text is encoded as UTF-8 before the whole-file
    // write.
    writeWhole(report.markdown().toUtf8(), filePath);
}

void ReportExport::write(const ClientReport& report, const QString& filePath, bool pdf)
{
    if (pdf) {
        report.savePDF(filePath);
        return;
    }
    writeWhole(report.markdown().toUtf8(), filePath);
}

ReportExportResult ReportExport::run(const UnifiedClientReport& report,
                                     const std::function<QString()>& reportsDirectory, ReportSaveDialog& dialog,
                                     bool pdf)
{
    QString directory;
    try {
        // The folder is resolved before the dialog opens, so on failure an error is returned and
        // no dialog is shown.
        directory = reportsDirectory();
    } catch (const Error& e) {
        return {std::nullopt, QStringLiteral("Cannot open project reports folder: ") + e.description()};
    }
    const std::optional<QString> chosen = dialog.chooseFile(saveRequest(directory, pdf));
    // Both cancelling and an empty path return an empty result, with neither a file nor an error.
    if (!chosen || chosen->isEmpty())
        return {};
    try {
        // The client layout builds a ClientReport from the project name, the page, the dialog's
        // consultant and the extended-checks option. The other layouts keep the unified report and
        // copy it only to switch extended checks on, which leaves the caller's report untouched.
        if (dialog.layout() == ReportLayout::client) {
            write(ClientReport{report.projectName, report.page, dialog.consultant(), dialog.includeExtendedChecks()},
                  *chosen, pdf);
        } else if (dialog.includeExtendedChecks()) {
            UnifiedClientReport withExtended = report;
            withExtended.includeExtendedChecks = true;
            write(withExtended, *chosen, pdf);
        } else {
            write(report, *chosen, pdf);
        }
    } catch (const Error& e) {
        // Only larkspire::Error becomes a message here; any other exception reaches the caller.
        return {std::nullopt, QStringLiteral("Report export failed: ") + e.description()};
    }
    return {*chosen, std::nullopt};
}

} // namespace larkspire
