/*
 * Checks, without changing anything, whether a full analysis can run here. It asks the Ollama
 * server at the chosen address for its state and models, reads this computer's memory to pick a
 * suggested model, and inspects the projects folder and the free space on its volume. runDoctor
 * gathers every fact first, derives one ok flag per check and a fix text for each failing one,
 * then prints either one JSON object or a text report built through Report, with one marked line
 * per check. The exit status is 0 only when every check passed, else 1.
 */
#include "Cli.h"

#include "ai/OllamaClient.h"
#include "core/Error.h"
#include "core/Sync.h"
#include "projects/FolderCache.h"
#include "projects/ProjectStore.h"
#include "projects/RememberedFolder.h"
#include "workflow/ModelReadiness.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QStorageInfo>

#include <nlohmann/json.hpp>

#include <cstdio>

using namespace larkspire;
using namespace larkspire::cli;

namespace {

// Below this, saving a project or writing a report may fail half-way.
constexpr qint64 lowDiskBytes = 100LL * 1024 * 1024;

// An absent text becomes JSON null, so each key of the report is present whether it is set or not.
Json optionalText(const std::optional<QString>& text)
{
    return text ? json::fromString(*text) : Json(nullptr);
}

// The English locale and the traditional format give sizes in powers of 1024 with one decimal,
// e.g. 104857600 bytes print as "100.0 MB", whatever the user's locale is.
QString sizeText(qint64 bytes)
{
    const QLocale english(QLocale::English);
    return english.formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

// The projects folder as the window would open it: remembered in the preferences, or given.
struct FolderFacts
{
    // Absent when no folder was given and none is remembered, or when resolving the remembered one
    // failed.
    std::optional<QString> path;
    bool exists = false;
    bool writable = false;
    // Counts distinct project ids among the loaded files, not the files themselves.
    int projects = 0;
    QList<UnreadableProject> unreadable;
    // Set on the first blocking finding. Unreadable projects and low disk space never set it, so
    // ok() says nothing about them.
    std::optional<QString> problem;
    std::optional<QString> fix;
    // Absent when QStorageInfo cannot describe the volume; runDoctor then treats disk space as
    // fine.
    std::optional<qint64> freeBytes;

    bool ok() const { return !problem; }
};

// Reads the folder without writing anything: the doctor only looks.
FolderFacts inspectFolder(const std::optional<QString>& given)
{
    // Each early return leaves the later facts at their defaults: exists and writable false, no
    // projects, no free space.
    FolderFacts facts;
    const QString chooseAgain = QStringLiteral(
        "Open Larkspire and choose the projects folder again (File \u2192 Choose projects folder\u2026).");
    if (given) {
        // A relative folder is taken from the current directory and cleaned, e.g. "../p" run from
        // /home/u/w gives /home/u/p.
        facts.path = QDir::cleanPath(QDir::current().absoluteFilePath(*given));
    } else {
        // A failure to resolve the remembered folder becomes the folder's problem, and the folder
        // is not looked at any further.
        try {
            if (const auto bookmark = RememberedFolder(QString()).resolve())
                facts.path = bookmark->folder;
        } catch (const Error& error) {
            facts.problem = error.description();
            facts.fix = chooseAgain;
            return facts;
        }
    }
    if (!facts.path) {
        facts.problem = QStringLiteral("No projects folder has been chosen yet.");
        facts.fix
            = QStringLiteral("Open Larkspire and click \u201cUse this folder\u201d or \u201cChoose another\u2026\u201d "
                             "in its welcome.");
        return facts;
    }
    const QFileInfo info(*facts.path);
    facts.exists = info.isDir();
    if (!facts.exists) {
        facts.problem
            = QStringLiteral("The projects folder %1 does not exist.").arg(QDir::toNativeSeparators(*facts.path));
        facts.fix = chooseAgain;
        return facts;
    }
    // An unwritable folder is a problem but not a stop: the projects and the free space are still
    // read, so the report can show them.
    facts.writable = info.isWritable();
    if (!facts.writable) {
        facts.problem
            = QStringLiteral("The projects folder %1 is not writable.").arg(QDir::toNativeSeparators(*facts.path));
        facts.fix = QStringLiteral("Give yourself write access to it (chmod u+w \u201c%1\u201d) or choose another "
                                   "folder in Larkspire.")
                        .arg(QDir::toNativeSeparators(*facts.path));
    }
    // The cache only reads the folder; its load problems become the unreadable list and do not
    // make the folder fail.
    FolderCache cache(*facts.path, ProjectStore::defaultMaximumFileBytes);
    QHash<QString, FolderCache::Loaded> loaded;
    cache.refresh(&loaded);
    QSet<QUuid> ids;
    for (const FolderCache::Loaded& project : std::as_const(loaded))
        ids.insert(project.project.id);
    facts.projects = int(ids.size());
    facts.unreadable = cache.problems;
    // Free space is measured for whatever volume holds the folder, even when the folder is not
    // writable.
    const QStorageInfo storage(*facts.path);
    if (storage.isValid())
        facts.freeBytes = storage.bytesAvailable();
    return facts;
}

// Model names, folder names and error texts come from a server and from the disk: control characters
// among them would move the terminal's cursor or change its colours.
QString printable(QString text)
{
    // Every character of the Other_Control category is replaced, e.g. an escape character becomes
    // U+FFFD; line feeds and tabs inside a text are replaced too, so each entry stays on its own
    // line.
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    }
    return text;
}

// Gathers the whole report as text and writes it out once, so nothing reaches standard output
// before every check has been made.
class Report
{
public:
    // The mark is padded to six columns, e.g. "ok" becomes "ok" and four spaces, so every text
    // starts in the same column; the fix line is indented by those six columns under it.
    void line(const char* mark, const QString& text, const std::optional<QString>& fix = std::nullopt)
    {
        out += QString::fromLatin1(mark).leftJustified(6) + printable(text) + u'\n';
        if (fix)
            out += QStringLiteral("      Fix: ") + printable(*fix) + u'\n';
    }
    // Details are indented by eight spaces, two deeper than the texts, to sit under their line.
    void detail(const QString& text) { out += QStringLiteral("        ") + printable(text) + u'\n'; }
    // Not filtered by printable: callers pass only fixed texts here.
    void closing(const QString& text) { out += u'\n' + text + u'\n'; }
    void print() const
    {
        const QByteArray bytes = out.toUtf8();
        // Writes the UTF-8 bytes directly to standard output and flushes, so the report is
        // complete before the exit status is returned.
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
    }

private:
    QString out;
};

int runDoctor(const Args& args)
{
    // The doctor takes no positional words.
    args.expectPositional(0);
    const QUrl address = ollamaAddress(args);
    // Absent when --folder was not given, so the remembered folder is checked; a --folder given
    // with an empty value is a usage error instead.
    const std::optional<QString> givenFolder = args.has(QStringLiteral("folder"))
        ? std::optional<QString>(args.value(QStringLiteral("folder")))
        : std::nullopt;
    if (givenFolder && givenFolder->isEmpty())
        throw UsageError(QStringLiteral("--folder needs a folder."));

    const readiness::Check found = runSync(readiness::check(address, true));
    const qint64 memory = readiness::totalMemoryBytes();
    const QString suggested = readiness::suggestedModel(memory);
    const qsizetype best = readiness::bestFit(found.models, memory);
    const FolderFacts folder = inspectFolder(givenFolder);
    const QString where = ollama::authority(address);

    // The server counts as reachable for every state other than noServer, while models count only
    // in the ready state, so a running server with no model that writes text gives serverOK true
    // and modelsOK false.
    const bool serverOK = found.state != readiness::State::noServer;
    const bool modelsOK = found.state == readiness::State::ready;
    // Unknown free space passes; a known amount fails below lowDiskBytes, e.g. 50 MiB free fails
    // and 200 MiB passes.
    const bool diskOK = !folder.freeBytes || *folder.freeBytes >= lowDiskBytes;
    const bool ready = serverOK && modelsOK && folder.ok() && diskOK;
    const std::optional<QString> serverFix
        = serverOK ? std::nullopt : std::optional<QString>(readiness::advice(found.state, suggested));
    // When the server cannot be reached, the pull command is prefixed with "Start Ollama first
    // (see above), then ", since pulling needs a running server.
    const std::optional<QString> modelsFix = modelsOK
        ? std::nullopt
        : std::optional<QString>(serverOK ? readiness::pullCommand(suggested)
                                          : QStringLiteral("Start Ollama first (see above), then ")
                                         + readiness::pullCommand(suggested));
    bool suggestionInstalled = false;
    // The suggestion counts as installed only on an exact name match with an installed model.
    for (const readiness::Model& model : found.models)
        suggestionInstalled = suggestionInstalled || model.info.name == suggested;
    const std::optional<QString> diskFix = diskOK
        ? std::nullopt
        : std::optional<QString>(
            QStringLiteral("Free some disk space there: every change of a project is saved at once."));

    // The JSON branch prints the same facts and ends with the same exit status as the text report.
    if (args.has(QStringLiteral("json"))) {
        Json models = Json::array();
        // Empty parameter sizes and quantisations become null; bestFit is true only for the model
        // whose index equals best.
        for (qsizetype i = 0; i < found.models.size(); ++i) {
            const readiness::Model& model = found.models[i];
            models.push_back(Json{
                {"name", json::fromString(model.info.name)},
                {"parameterSize",
                 model.info.parameterSize.isEmpty() ? Json(nullptr) : json::fromString(model.info.parameterSize)},
                {"quantisation",
                 model.info.quantisation.isEmpty() ? Json(nullptr) : json::fromString(model.info.quantisation)},
                {"contextLength", model.contextLength ? Json(*model.contextLength) : Json(nullptr)},
                {"bestFit", i == best},
            });
        }
        Json unreadable = Json::array();
        for (const UnreadableProject& project : folder.unreadable)
            unreadable.push_back(
                Json{{"folder", json::fromString(project.folder)}, {"reason", json::fromString(project.reason)}});
        // The server's problem text is included only when it failed; otherwise that key is null.
        const Json report{
            {"ready", ready},
            {"ollama",
             Json{{"ok", serverOK},
                  {"address", json::fromString(where)},
                  {"version", optionalText(found.version)},
                  {"problem", serverOK ? Json(nullptr) : json::fromString(found.problem)},
                  {"fix", optionalText(serverFix)}}},
            {"models", Json{{"ok", modelsOK}, {"installed", models}, {"fix", optionalText(modelsFix)}}},
            {"suggestedModel",
             Json{{"name", json::fromString(suggested)},
                  {"memoryBytes", memory > 0 ? Json(memory) : Json(nullptr)},
                  {"installed", suggestionInstalled}}},
            {"projectsFolder",
             Json{{"ok", folder.ok()},
                  {"path", optionalText(folder.path)},
                  {"exists", folder.exists},
                  {"writable", folder.writable},
                  {"projects", folder.projects},
                  {"unreadable", unreadable},
                  {"problem", optionalText(folder.problem)},
                  {"fix", optionalText(folder.fix)}}},
            {"diskSpace",
             Json{{"ok", diskOK},
                  {"freeBytes", folder.freeBytes ? Json(*folder.freeBytes) : Json(nullptr)},
                  {"fix", optionalText(diskFix)}}},
        };
        printJson(report);
        return ready ? 0 : 1;
    }

    Report out;
    // The version is named only when the check found one.
    if (serverOK)
        out.line("ok",
                 found.version ? QStringLiteral("Ollama %1 is running at %2").arg(*found.version, where)
                               : QStringLiteral("Ollama is running at %1").arg(where));
    else
        out.line("FAIL", QStringLiteral("Ollama is not reachable at %1: %2").arg(where, found.problem), serverFix);

    if (modelsOK) {
        out.line("ok",
                 found.models.size() == 1
                     ? QStringLiteral("1 model that writes text is installed:")
                     : QStringLiteral("%1 models that write text are installed:").arg(found.models.size()));
        // Each model gets its detail in parentheses when readiness::detail gives any, and the best
        // fit is marked after it.
        for (qsizetype i = 0; i < found.models.size(); ++i) {
            const QString detail = readiness::detail(found.models[i]);
            out.detail(found.models[i].info.name + (detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + u')')
                       + (i == best ? QStringLiteral(", best fit for this computer") : QString()));
        }
    } else if (serverOK) {
        // The server answered but none of its models writes text.
        out.line("FAIL", QStringLiteral("No model that writes text is installed."), modelsFix);
    } else {
        // With no server, the models are reported as unknown rather than as missing.
        out.line("FAIL", QStringLiteral("Installed models are unknown while Ollama cannot be reached."), modelsFix);
    }

    // A memory of zero or less is treated as unknown, and the suggestion is given without it.
    out.line("info",
             memory > 0
                 ? QStringLiteral("Suggested model for this computer's %1 of memory: %2%3")
                       .arg(readiness::memoryText(memory), suggested,
                            suggestionInstalled ? QStringLiteral(" (installed)") : QString())
                 : QStringLiteral("Suggested model: %1 (the memory of this computer is unknown)").arg(suggested));

    // Only an existing folder gets its full section; an unwritable one still lists its unreadable
    // projects and free space under its FAIL line.
    if (folder.path && folder.exists) {
        const QString shown = QDir::toNativeSeparators(*folder.path);
        // Chooses "1 project" or "N projects" so the count reads correctly.
        const QString count
            = folder.projects == 1 ? QStringLiteral("1 project") : QStringLiteral("%1 projects").arg(folder.projects);
        if (folder.ok())
            out.line("ok", QStringLiteral("Projects folder %1: writable, %2").arg(shown, count));
        else
            out.line("FAIL", *folder.problem, folder.fix);
        if (!folder.unreadable.isEmpty()) {
            out.line("warn",
                     folder.unreadable.size() == 1
                         ? QStringLiteral("1 project cannot be read; Larkspire leaves it as it is:")
                         : QStringLiteral("%1 projects cannot be read; Larkspire leaves them as they are:")
                               .arg(folder.unreadable.size()));
            for (const UnreadableProject& project : folder.unreadable)
                out.detail(project.folder + QStringLiteral(": ") + project.reason);
        }
        if (folder.freeBytes) {
            if (diskOK)
                out.line("ok", QStringLiteral("Free disk space there: %1").arg(sizeText(*folder.freeBytes)));
            else
                out.line("FAIL",
                         QStringLiteral("Only %1 of disk space is free there.").arg(sizeText(*folder.freeBytes)),
                         diskFix);
        }
    } else {
        // Reached with no path or a missing folder; inspectFolder sets a problem on every such
        // path, so dereferencing it is sound.
        out.line("FAIL", *folder.problem, folder.fix);
    }

    // The closing line follows the same ready flag that decides the exit status.
    out.closing(ready ? QStringLiteral("Ready: a full analysis can run.")
                      : QStringLiteral("Not ready: fix the lines marked FAIL, then run larkspire-cli doctor again."));
    out.print();
    return ready ? 0 : 1;
}

// Registers "doctor" with --json, --folder and the shared --ollama option.
const CommandRegistration registration({
    QStringLiteral("doctor"),
    QStringLiteral("doctor [--json] [--folder DIR] [--ollama URL]"),
    QStringLiteral("Check that a full analysis can run here: Ollama, its models, the projects folder and its disk."),
    {{QStringLiteral("json"), QString(), QStringLiteral("Print the checks as one JSON object.")},
     {QStringLiteral("folder"), QStringLiteral("DIR"),
      QStringLiteral("Check this projects folder rather than the one Larkspire remembers.")},
     ollamaOption()},
    runDoctor,
});

} // namespace
