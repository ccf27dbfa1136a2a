#include "projects/ProjectStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

using namespace larkspire;

namespace {

constexpr int projectCount = 200;
constexpr int pagesPerProject = 5;

// A page as a full analysis leaves it: audit, review with tasks, page text (about 9,000 characters, twice: as
// reviewed and as compared with the structured data) and structured data; 200 projects of five such pages make
// 24 MB of project files.
PageRecord analysedPage(const QString& url)
{
    PageRecord page;
    page.url = url;
    AuditResult audit;
    audit.url = url;
    audit.date = Date::now();
    for (int i = 0; i < 12; ++i) {
        Finding finding;
        finding.severity = i % 3 ? Finding::Severity::passed : Finding::Severity::warning;
        finding.title = QStringLiteral("Check number %1").arg(i);
        finding.detail = QStringLiteral("What the audit saw on the page, in a sentence or two. ").repeated(3);
        finding.recommendation = QStringLiteral("What to do about it.");
        finding.evidence = QStringLiteral("<meta name=\"description\" content=\"…\">");
        audit.findings.append(finding);
    }
    page.audit = audit;
    LocalAIReport report;
    report.businessUnderstanding = QStringLiteral("A family bakery in Köln selling bread and cakes. ").repeated(4);
    for (int i = 0; i < 5; ++i) {
        report.contentGaps << QStringLiteral("Content gap %1 described in a sentence.").arg(i);
        report.entityObservations << QStringLiteral("Entity observation %1.").arg(i);
        report.questions.append(
            {QStringLiteral("Question %1?").arg(i), QStringLiteral("An answer."), QStringLiteral("Evidence.")});
        report.recommendations << QStringLiteral("Recommendation %1: add a section about opening hours.").arg(i);
    }
    page.aiReport = report;
    page.analysedAt = Date::now();
    page.analysedWith = QStringLiteral("llama3.1:8b");
    page.sourceText = QStringLiteral("Fresh bread every morning — Grüße aus Köln. ").repeated(160);
    SchemaReview schema;
    schema.jsonLDBlocks = 2;
    schema.types = {QStringLiteral("Bakery"), QStringLiteral("Organization")};
    schema.claims = QStringLiteral("Bakery.name: Acme\nBakery.address: Hauptstraße 1\n").repeated(45);
    schema.pageText = QStringLiteral("Visible text of the page. ").repeated(260);
    for (int i = 0; i < 5; ++i) {
        SchemaFinding finding;
        finding.title = QStringLiteral("Finding %1").arg(i);
        finding.detail = QStringLiteral("The markup and the page disagree.");
        schema.findings.append(finding);
    }
    schema.comparedWithModel = QStringLiteral("llama3.1:8b");
    page.schemaReview = schema;
    for (const auto& text : report.recommendations) {
        WorkItem item;
        item.text = text;
        page.items.append(item);
    }
    return page;
}

struct Folder
{
    QTemporaryDir temp;
    QString root() const { return temp.path() + QStringLiteral("/Projects"); }

    // Written directly in the project-file form, as earlier saves would have left it.
    Folder()
    {
        for (int p = 0; p < projectCount; ++p) {
            WebsiteProject project;
            project.name = QStringLiteral("Client %1").arg(p);
            for (int i = 0; i < pagesPerProject; ++i)
                project.pages.append(analysedPage(QStringLiteral("https://client%1.example.com/page%2").arg(p).arg(i)));
            const QString folder = root() + u'/' + project.name;
            QDir().mkpath(folder + QStringLiteral("/Reports"));
            QFile file(folder + QStringLiteral("/project.json"));
            if (!file.open(QIODevice::WriteOnly) || file.write(project.toFileData()) < 0)
                qFatal("cannot write the benchmark folder");
        }
    }

    ProjectStore::Environment environment() const
    {
        ProjectStore::Environment env;
        env.reopenRememberedFolder = false;
        env.settingsFile = temp.path() + QStringLiteral("/settings.ini");
        env.legacyStoreFile = temp.path() + QStringLiteral("/no-older-store.json");
        return env;
    }
};

Folder& folder()
{
    static Folder instance;
    return instance;
}

} // namespace

// The folder is made under QDir::tempPath(): TMPDIR=/dev/shm measures without the disk's flushes.

// One keystroke in a task's notes: one change, one save, in a folder of 200 analysed projects.
static void BM_SaveAfterNotesChange(benchmark::State& state)
{
    ProjectStore store(folder().environment());
    store.openFolder(folder().root());
    const WebsiteProject project = store.projects()[projectCount / 2];
    const PageRecord page = project.pages[2];
    const QUuid itemID = page.items[1].id;
    QString notes;
    for (auto _ : state) {
        notes += u'x';
        store.setPageItemNotes(project.id, page.id, itemID, notes);
    }
    if (store.storageError())
        state.SkipWithError(store.storageError()->toStdString().c_str());
}
BENCHMARK(BM_SaveAfterNotesChange)->Unit(benchmark::kMillisecond);

static void BM_OpenFolder(benchmark::State& state)
{
    folder();
    for (auto _ : state) {
        ProjectStore store(folder().environment());
        store.openFolder(folder().root());
        if (store.projects().size() != projectCount)
            state.SkipWithError("projects missing");
    }
}
BENCHMARK(BM_OpenFolder)->Unit(benchmark::kMillisecond);

// A project file of 100 MB that is nearly all padding, as another program might leave it: white
// space around a small project (read) or nothing but white space (reported). Either is read once
// and parsed in one pass, without copies.
static void BM_OpenPaddedProject(benchmark::State& state)
{
    QTemporaryDir temp;
    const QString root = temp.path() + QStringLiteral("/Projects");
    WebsiteProject project;
    project.name = QStringLiteral("Padded");
    project.pages.append(analysedPage(QStringLiteral("https://padded.example.com/")));
    const std::string pad((size_t(state.range(0)) << 20) / 2, ' ');
    QByteArray data = QByteArray::fromStdString(pad);
    const bool withProject = state.range(1) != 0;
    if (withProject)
        data += project.toFileData();
    data += QByteArray::fromStdString(pad);
    QDir().mkpath(root + QStringLiteral("/Padded"));
    ProjectStore::Environment env;
    env.reopenRememberedFolder = false;
    env.settingsFile = temp.path() + QStringLiteral("/settings.ini");
    env.legacyStoreFile = temp.path() + QStringLiteral("/no-older-store.json");
    for (auto _ : state) {
        // Written anew each time: the store rewrites it compact when it opens the folder.
        state.PauseTiming();
        QFile file(root + QStringLiteral("/Padded/project.json"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
            qFatal("cannot write the padded project");
        file.close();
        state.ResumeTiming();
        ProjectStore store(env);
        store.openFolder(root);
        if (store.projects().size() != (withProject ? 1 : 0))
            state.SkipWithError("the padded project was not read as it should be");
    }
}
BENCHMARK(BM_OpenPaddedProject)
    ->ArgNames({"MB", "project"})
    ->Args({100, 1})
    ->Args({100, 0})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(3);

// `larkspire-cli projects` on the folder of 200 analysed projects (24 MB of project files): the
// child's CPU time (user + system, from wait4), start-up included.
static void BM_CliProjects(benchmark::State& state)
{
    const QByteArray root = QFile::encodeName(folder().root());
    {
        // The first opening rewrites nothing, but the benchmark measures a folder already opened once.
        ProjectStore store(folder().environment());
        store.openFolder(folder().root());
    }
    long faults = 0;
    for (auto _ : state) {
        std::string program = LARKSPIRE_CLI;
        std::string command = "projects";
        std::string option = "--folder";
        std::string path = root.toStdString();
        char* argv[] = {program.data(), command.data(), option.data(), path.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        const int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        rusage usage{};
        if (failed || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("larkspire-cli projects failed");
            break;
        }
        const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        state.SetIterationTime(seconds(usage.ru_utime) + seconds(usage.ru_stime));
        faults = usage.ru_minflt;
    }
    // Memory freed is reused, not handed back and faulted in again: a few thousand faults, not tens of thousands.
    state.counters["page_faults"] = double(faults);
}
BENCHMARK(BM_CliProjects)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
