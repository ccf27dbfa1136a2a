#include "Cli.h"

#include "core/Error.h"
#include "projects/PageAddress.h"
#include "projects/WebsiteProject.h"
#include "report/ReportExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace larkspire::cli {
namespace {

// Reads every project of the projects folder whose name (or id) is `wanted`; unreadable ones are skipped.
QList<WebsiteProject> projectsNamed(const QString& folder, const QString& wanted)
{
    const QDir root(folder);
    if (!root.exists())
        throw FileError(QStringLiteral("The folder “%1” doesn’t exist.").arg(QDir::toNativeSeparators(folder)));
    QList<WebsiteProject> found;
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        QFile file(root.filePath(name + QStringLiteral("/project.json")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        try {
            WebsiteProject project = WebsiteProject::fromFileData(file.readAll());
            if (project.name == wanted || json::uuidText(project.id).compare(wanted, Qt::CaseInsensitive) == 0)
                found.append(std::move(project));
        } catch (const DecodingError&) {
        }
    }
    return found;
}

int runReport(const QStringList& arguments)
{
    const Args args(arguments, {QStringLiteral("folder"), QStringLiteral("project"), QStringLiteral("page"),
                                QStringLiteral("out")});
    args.expectPositional(0);
    const QString folder = args.required(QStringLiteral("folder"));
    const QString projectName = args.required(QStringLiteral("project"));
    const QString address = args.required(QStringLiteral("page"));
    const QString out = args.required(QStringLiteral("out"));

    const QString suffix = QFileInfo(out).suffix().toLower();
    const bool pdf = suffix == QLatin1String("pdf");
    if (!pdf && suffix != QLatin1String("md") && suffix != QLatin1String("markdown") && suffix != QLatin1String("txt"))
        throw UsageError(QStringLiteral("--out must end in .pdf, .md or .txt."));

    const QList<WebsiteProject> projects = projectsNamed(folder, projectName);
    if (projects.isEmpty())
        throw MessageError(QStringLiteral("No project named “%1” in %2.").arg(projectName, QDir::toNativeSeparators(folder)));
    if (projects.size() > 1) {
        QStringList ids;
        for (const auto& project : projects)
            ids << json::uuidText(project.id);
        throw MessageError(QStringLiteral("Several projects are named “%1”; give one of their ids instead: %2.")
                               .arg(projectName, ids.join(QStringLiteral(", "))));
    }
    const WebsiteProject& project = projects.first();

    // Pages are stored in the normalised form; accept the address as typed too.
    const QString normalised = validPageURL(address).value_or(address);
    const auto page = std::find_if(project.pages.begin(), project.pages.end(), [&](const PageRecord& p) {
        return p.url == address || p.url == normalised;
    });
    if (page == project.pages.end())
        throw MessageError(QStringLiteral("The project “%1” has no page %2.").arg(project.name, address));

    try {
        ReportExport::write(UnifiedClientReport{project.name, *page}, out, pdf);
    } catch (const Error& e) {
        throw MessageError(QStringLiteral("Report export failed: ") + e.description());
    }
    Json result = Json::object();
    result["file"] = json::fromString(QFileInfo(out).absoluteFilePath());
    result["format"] = pdf ? "pdf" : "markdown";
    printJson(result);
    return 0;
}

const CommandRegistration registration({
    QStringLiteral("report"),
    QStringLiteral("report --folder DIR --project NAME --page URL --out FILE"),
    QStringLiteral("Write the client report of a saved page as PDF or Markdown, by FILE's extension."),
    runReport,
    true,
});

} // namespace
} // namespace larkspire::cli
