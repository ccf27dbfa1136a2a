/*
 * Implements the report command. It checks the options, resolves a project and one of its saved
 * pages, and writes that page's report to a file, as PDF or Markdown depending on the file's
 * extension. The client layout takes the consultant name, and the plain one builds a
 * UnifiedClientReport; ReportExport::write writes either. Export errors are rethrown with a
 * prefix. On success a JSON object gives the absolute file path, the format and the layout.
 */
#include "Cli.h"
#include "ProjectLookup.h"

#include "core/Error.h"
#include "core/PageAddress.h"
#include "projects/WebsiteProject.h"
#include "report/ReportExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

namespace larkspire::cli {
namespace {

int runReport(const Args& args)
{
    args.expectPositional(0);
    const QString folder = args.required(QStringLiteral("folder"));
    const QString projectName = args.required(QStringLiteral("project"));
    const QString address = args.required(QStringLiteral("page"));
    const QString out = args.required(QStringLiteral("out"));
    // With no --layout, the plain layout is used.
    const QString layoutText = args.value(QStringLiteral("layout"), QStringLiteral("plain"));
    const std::optional<ReportLayout> layout = layoutFromName(layoutText);
    if (!layout)
        throw UsageError(QStringLiteral("--layout must be plain or client."));
    const QString consultant = args.value(QStringLiteral("consultant"));
    // has tests whether the option was given, so --consultant with an empty name is still refused
    // outside the client layout.
    if (args.has(QStringLiteral("consultant")) && *layout != ReportLayout::client)
        throw UsageError(QStringLiteral("--consultant goes with --layout client."));
    const bool extended = args.has(QStringLiteral("extended"));

    // The extension decides the format in any letter case: report.PDF writes a PDF, while .md,
    // .markdown and .txt all write Markdown.
    const QString suffix = QFileInfo(out).suffix().toLower();
    const bool pdf = suffix == QLatin1String("pdf");
    if (!pdf && suffix != QLatin1String("md") && suffix != QLatin1String("markdown") && suffix != QLatin1String("txt"))
        throw UsageError(QStringLiteral("--out must end in .pdf, .md or .txt."));

    // A folder that does not exist is rejected here, before any store is made for it.
    if (!QDir(folder).exists())
        throw FileError(QStringLiteral("The folder “%1” doesn’t exist.").arg(QDir::toNativeSeparators(folder)));
    const auto store = openProjectsFolder(folder);
    // The project is copied out of the store, so the page found below points into this copy.
    const WebsiteProject project = *store->project(requireProject(*store, projectName));

    const PageRecord* page = findPage(project, address);
    if (!page)
        throw MessageError(
            QStringLiteral("The project “%1” has no page %2.").arg(project.name, withoutCredentials(address)));

    try {
        if (*layout == ReportLayout::client) {
            ReportExport::write(ClientReport{project.name, *page, consultant, extended}, out, pdf);
        } else {
            UnifiedClientReport report{project.name, *page};
            report.includeExtendedChecks = extended;
            ReportExport::write(report, out, pdf);
        }
    } catch (const Error& e) {
        throw MessageError(QStringLiteral("Report export failed: ") + e.description());
    }
    Json result = Json::object();
    result["file"] = json::fromString(QFileInfo(out).absoluteFilePath());
    // A .txt file is reported as markdown too, matching the Markdown it was given.
    result["format"] = pdf ? "pdf" : "markdown";
    result["layout"] = json::fromString(layoutName(*layout));
    printJson(result);
    return 0;
}

const CommandRegistration registration({
    QStringLiteral("report"),
    QStringLiteral("report --folder DIR --project NAME --page URL --out FILE [--layout plain|client] "
                   "[--consultant NAME] [--extended]"),
    QStringLiteral("Write the client report of a saved page as PDF or Markdown, by FILE's extension: the plain "
                   "layout (the default) or the client-ready one with a summary first."),
    {folderOption(),
     projectOption(),
     {QStringLiteral("page"), QStringLiteral("URL"), QStringLiteral("The saved page to report on.")},
     {QStringLiteral("out"), QStringLiteral("FILE"), QStringLiteral("The report file: .pdf, .md or .txt.")},
     {QStringLiteral("layout"), QStringLiteral("LAYOUT"),
      QStringLiteral("plain (the report line by line, the default) or client (client-ready).")},
     {QStringLiteral("consultant"), QStringLiteral("NAME"),
      QStringLiteral("The consultant's or agency's name on the first page of the client layout.")},
     {QStringLiteral("extended"), QString(), QStringLiteral("Include the saved extended checks.")}},
    runReport,
    true,
});

} // namespace
} // namespace larkspire::cli
