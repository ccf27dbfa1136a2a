// larkspire-cli import-pages: the pages of a site's sitemap, or of a list of addresses, added to a project.

#include "Cli.h"
#include "ProjectLookup.h"

#include "audit/SitemapReader.h"
#include "core/AddressList.h"
#include "core/Error.h"
#include "core/Sync.h"
#include "projects/FileIO.h"

#include <nlohmann/json.hpp>

using namespace larkspire;
using namespace larkspire::cli;

namespace {

// The list file is read whole; a list of page addresses is never this long.
constexpr qint64 maxListBytes = 16 * 1024 * 1024;

// The two sources exclude each other: giving both, or neither, is a usage error.
int runImportPages(const Args& args)
{
    const bool fromSitemap = args.has(QStringLiteral("sitemap"));
    const bool fromFile = args.has(QStringLiteral("from-file"));
    if (fromSitemap == fromFile)
        throw UsageError(QStringLiteral("Give either --sitemap [URL] or --from-file FILE."));
    // With --sitemap, at most one positional word, the sitemap's address, is allowed;
    // expectPositional(1) is reached only when there are more, so it throws. With --from-file none
    // is allowed.
    if (fromSitemap && args.positional().size() > 1)
        args.expectPositional(1);
    if (fromFile)
        args.expectPositional(0);
    // Zero is accepted and adds no page; a negative or non-numeric limit is a usage error. Without
    // --limit every address is taken.
    std::optional<qsizetype> limit;
    if (args.has(QStringLiteral("limit"))) {
        bool ok = false;
        const qlonglong value = args.value(QStringLiteral("limit")).toLongLong(&ok);
        if (!ok || value < 0)
            throw UsageError(QStringLiteral("--limit needs a whole number of pages."));
        limit = qsizetype(value);
    }

    const auto store = openProjectsFolder(args.required(QStringLiteral("folder")));
    const QUuid projectID = requireProject(*store, args.required(QStringLiteral("project")));

    QStringList addresses;
    bool readFailed = false;
    if (fromFile) {
        const QString path = args.value(QStringLiteral("from-file"));
        fileio::ReadResult read = fileio::readFile(path, maxListBytes);
        if (!read)
            throw MessageError(read.error());
        // Invalid lines are reported one by one on standard error, but the valid addresses are
        // still added; readFailed then makes the exit status 1.
        const AddressList list = AddressList::read(QString::fromUtf8(read.value()));
        for (const AddressList::InvalidLine& line : list.invalid)
            printError(
                QStringLiteral("Line %1: “%2” is not an acceptable page address.").arg(line.line).arg(line.text));
        readFailed = !list.invalid.isEmpty();
        addresses = list.addresses;
    } else {
        QUrl sitemap;
        if (!args.positional().isEmpty()) {
            sitemap = QUrl(args.positional(0, "URL"), QUrl::StrictMode);
        } else {
            // Without an address, the sitemap is derived from the address of the project's first
            // page; a missing project or one with no page is an error.
            const auto project = store->project(projectID);
            if (!project || project->pages.isEmpty())
                throw MessageError(
                    QStringLiteral("The project has no page to find its site from; give the sitemap's address."));
            sitemap = SitemapReader::defaultSitemap(project->pages.first().url);
        }
        const SitemapReader reader;
        const SitemapImport found = runSync(reader.read(sitemap));
        // Unreadable child sitemaps and notices all go to standard error, ahead of the counts of
        // skipped addresses.
        for (const QString& line : found.unreadable + found.notices)
            printError(line);
        if (found.otherHostAddresses > 0)
            printError(QStringLiteral("Addresses on other hosts skipped: %1 (%2).")
                           .arg(found.otherHostAddresses)
                           .arg(found.otherHosts.join(QStringLiteral(", "))));
        if (found.invalidAddresses > 0)
            printError(QStringLiteral("Addresses that are not acceptable page addresses skipped: %1.")
                           .arg(found.invalidAddresses));
        // Limits reached are not failures; a child sitemap that could not be read is.
        readFailed = !found.unreadable.isEmpty();
        addresses = found.addresses;
    }
    // The limit cuts the list after filtering and keeps the order found, e.g. --limit 3 on 10
    // addresses keeps the first 3.
    if (limit && addresses.size() > *limit)
        addresses = addresses.mid(0, *limit);

    // No result at all means the project is gone; addresses already present come back with added
    // false.
    const auto added = store->addPages(projectID, addresses);
    if (!added)
        throw MessageError(QStringLiteral("The project is no longer in the projects folder."));
    // The store must have saved before anything is printed, so the printed pages are on disk.
    requireSaved(*store);
    const auto project = store->project(projectID);
    Json pages = Json::array();
    qsizetype present = 0;
    // Pages already in the project are only counted; each new one is looked up in the project as
    // read after the save and printed as its record.
    for (const ProjectStore::AddedPage& page : *added) {
        if (!page.added) {
            ++present;
            continue;
        }
        if (const PageRecord* record = project ? project->page(page.id) : nullptr)
            pages.push_back(record->toJson());
    }
    if (present > 0)
        printError(QStringLiteral("Pages in the project already: %1.").arg(present));
    printJson(pages);
    // The pages are added even when the status is 1: a failed read only means some addresses may
    // be missing.
    return readFailed ? 1 : 0;
}

const CommandRegistration registration({
    QStringLiteral("import-pages"),
    QStringLiteral("import-pages --folder DIR --project NAME (--sitemap [URL] | --from-file FILE) [--limit N]"),
    QStringLiteral("Adds the pages of the site's sitemap (the project's /sitemap.xml without URL), or of a list "
                   "of addresses one a line, to a project; prints the added pages."),
    {folderOption(),
     projectOption(),
     {QStringLiteral("sitemap"), QString(),
      QStringLiteral("Read the sitemap at URL (the word after it), or the project's /sitemap.xml.")},
     {QStringLiteral("from-file"), QStringLiteral("FILE"), QStringLiteral("Read the addresses from FILE, one a line.")},
     {QStringLiteral("limit"), QStringLiteral("N"), QStringLiteral("Take at most the first N addresses.")}},
    runImportPages,
});

} // namespace
