/*
 * Runs a project's pages through the workspace's full analysis one at a time and turns each page's
 * error lines into an outcome that lists the stages that were saved. start resets the queue's
 * state, writes the resume file and returns the job coroutine. The job walks the page list, awaits
 * each analysis, records the outcome and rewrites the resume file with the pages left, then calls
 * finish to build the closing line and release the workspace. A Run shared by the queue and the
 * job lets cancel and the destructor stop the job at its next check, so the job never uses a
 * destroyed queue. The status and time lines read the same members the job updates, and changed is
 * emitted whenever they move.
 */
#include "workflow/AnalysisQueue.h"

#include "core/Error.h"
#include "core/Uuid.h"
#include "projects/FileIO.h"
#include "projects/ProjectStore.h"
#include "workflow/WorkspaceModel.h"

#include <QFile>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace larkspire {

namespace {

// A resume file names a project's pages; anything larger is not ours.
constexpr qint64 maxResumeBytes = 4 * 1024 * 1024;

// Returned when start refuses, so callers always get a task they can await; it completes at once.
QCoro::Task<void> nothingToDo()
{
    co_return;
}

// Shows only the path of a page's URL in the status and closing lines; when that path is empty the
// whole text is shown instead.
QString shortPath(const QString& url)
{
    const QString path = QUrl(url).path();
    return path.isEmpty() ? url : path;
}

} // namespace

// One queue's switch: a cancelled or abandoned run touches nothing when its page ends.
struct AnalysisQueue::Run
{
    // Set by cancel, or by the job itself when the page's own analysis was cancelled.
    bool cancelled = false;
    bool abandoned = false; // the queue is gone
};

AnalysisQueue::AnalysisQueue(WorkspaceModel& workspace, QObject* parent)
    : QObject(parent)
    , m_workspace(workspace)
{
    // The clock runs from construction; start and each finished page read it through now(), unless
    // a test clock was set.
    m_timer.start();
    // The workspace's stage changes feed statusLine, so they are passed on as changed, but only
    // while a queue runs.
    connect(&m_workspace, &WorkspaceModel::analysisStageChanged, this, [this] {
        if (m_running)
            emit changed();
    });
}

AnalysisQueue::~AnalysisQueue()
{
    // The resume file stays: the pages not yet analysed are offered at the next start.
    if (m_run) {
        // The job keeps this Run alive through its own shared pointer; once it is marked
        // abandoned, the job returns as soon as it resumes and does not touch the destroyed queue.
        m_run->abandoned = true;
        m_workspace.setQueueRunning(false);
    }
}

qint64 AnalysisQueue::now() const
{
    return m_clock ? m_clock() : m_timer.elapsed();
}

QList<QUuid> AnalysisQueue::pagesToAnalyse(const WebsiteProject& project, bool onlyUnanalysed)
{
    QList<QUuid> pages;
    for (const PageRecord& page : project.pages) {
        // Pages without an aiReport yet, or every page when onlyUnanalysed is false.
        if (!onlyUnanalysed || !page.aiReport)
            pages.append(page.id);
    }
    return pages;
}

QCoro::Task<void> AnalysisQueue::start(ProjectStore& store, const QUuid& projectID, const QList<QUuid>& pageIDs)
{
    // A refused start changes no state, so running(), the outcomes and the closing line of the
    // previous queue stay as they were.
    if (m_running || m_workspace.busy() || pageIDs.isEmpty() || !store.project(projectID))
        return nothingToDo();
    m_running = true;
    m_cancelled = false;
    m_projectID = projectID;
    m_pages = pageIDs;
    m_position = 0;
    m_currentURL.clear();
    m_outcomes.clear();
    m_failures.clear();
    m_closingLine.clear();
    m_startedAt = now();
    m_lastDoneAt = m_startedAt;
    // A fresh Run for each start; the job holds its own reference, so finish can drop m_run while
    // the flags stay readable.
    m_run = std::make_shared<Run>();
    m_workspace.setQueueRunning(true);
    // The whole list is written before the first page starts, so a crash during the first page
    // still offers every page.
    writeResume(projectID, pageIDs);
    emit changed();
    return job(QPointer<ProjectStore>(&store), projectID, pageIDs, m_run);
}

void AnalysisQueue::cancel()
{
    // Repeated cancels, or a cancel with no queue running, do nothing.
    if (!m_run || m_run->cancelled)
        return;
    m_run->cancelled = true;
    m_cancelled = true;
    // The running stage ends at once and saves nothing; the job then writes the page's outcome and stops.
    m_workspace.cancelFullAnalysis();
    // The file is removed at once, so a quit while the current page stops offers nothing to
    // resume.
    forget(m_resumeFile);
    emit changed();
}

QCoro::Task<void> AnalysisQueue::job(QPointer<ProjectStore> store, QUuid projectID, QList<QUuid> pages,
                                     std::shared_ptr<Run> run)
{
    for (qsizetype i = 0; i < pages.size(); ++i) {
        // The store is held through a QPointer: if it is destroyed between pages, the loop ends
        // and finish still reports the pages done.
        if (run->cancelled || run->abandoned || !store)
            break;
        const QUuid pageID = pages[i];
        // 1-based: the first page shows as 1 while it runs.
        m_position = int(i + 1);
        const std::optional<PageRecord> page = store->page(projectID, pageID);
        // A page removed from the project since start is recorded as a failure with an empty URL,
        // and the queue moves on.
        if (!page) {
            m_currentURL.clear();
            const PageOutcome gone
                = outcomeOf(pageID, QString(), {QStringLiteral("The page is no longer in the project.")});
            m_outcomes.append(gone);
            m_failures.insert(pageID, gone.errors.first());
            emit pageFinished(gone);
            continue;
        }
        m_currentURL = page->url;
        emit changed();
        // The workspace may decline the page. The page counts as started only if a full analysis
        // is now running on this very page, and only then is the task awaited.
        QCoro::Task<void> analysis = m_workspace.runQueuedAnalysis(*store, projectID, *page);
        const auto& target = m_workspace.fullAnalysisTarget();
        const bool started = m_workspace.fullAnalysisRunning() && target && target->pageID == pageID;
        if (started)
            co_await std::move(analysis);
        // After the await the queue may have been destroyed; none of its members may be used then.
        if (run->abandoned)
            co_return;
        QStringList errors
            = started ? m_workspace.analysisErrors() : QStringList{QStringLiteral("Another analysis was running.")};
        // A cancelled analysis says in one sentence what it saved and what it did not run.
        const std::optional<qsizetype> cancelledAt = started ? m_workspace.cancelledAtStage() : std::nullopt;
        if (cancelledAt && m_workspace.analysisNotice())
            errors.append(*m_workspace.analysisNotice());
        // The page's own Cancel (the page view shows one while its analysis runs) stops the queue as well:
        // the queue has one Cancel, wherever it is pressed.
        if (!run->cancelled && cancelledAt) {
            run->cancelled = true;
            m_cancelled = true;
            forget(m_resumeFile);
        }
        const PageOutcome outcome = outcomeOf(pageID, page->url, errors, cancelledAt);
        m_outcomes.append(outcome);
        if (!outcome.succeeded())
            m_failures.insert(pageID, outcome.errors.first());
        m_lastDoneAt = now();
        // For example, with five pages, after the second (i = 1) the file names the last three. A
        // cancelled run leaves the file deleted.
        if (!run->cancelled)
            writeResume(projectID, pages.mid(i + 1));
        emit pageFinished(outcome);
        emit changed();
    }
    // An abandoned run leaves the resume file and the closing line alone; the destructor has
    // already released the workspace.
    if (!run->abandoned)
        finish();
}

AnalysisQueue::PageOutcome AnalysisQueue::outcomeOf(const QUuid& pageID, const QString& url, const QStringList& errors,
                                                    std::optional<qsizetype> cancelledAtStage) const
{
    // A cancelled run did not run the stage it was in, nor those after it.
    const auto ran = [&cancelledAtStage](qsizetype stage) { return !cancelledAtStage || stage < *cancelledAtStage; };
    PageOutcome outcome{pageID, url, {}, errors};
    const auto failed = [&errors](const char* prefix) {
        const QString start = QString::fromLatin1(prefix);
        return std::any_of(errors.begin(), errors.end(), [&](const QString& line) { return line.startsWith(start); });
    };
    // Each stage of the full analysis reports a failure as one line with its prefix; the others were saved.
    const bool gone = !errors.isEmpty() && url.isEmpty();
    if (gone)
        return outcome;
    // Stages are numbered 0 to 2 for ran. For example, a page cancelled at stage 1 with no error
    // lines records only the technical stage.
    if (ran(0) && !failed("Technical SEO: "))
        outcome.stagesDone.append(QString::fromLatin1(technicalStage));
    if (ran(1) && !failed("AI content: "))
        outcome.stagesDone.append(QString::fromLatin1(contentStage));
    // A failed AI comparison still counts the detection as saved, under its own stage name; a
    // failed detection leaves the schema stage out.
    if (ran(2) && failed("Schema AI comparison: "))
        outcome.stagesDone.append(QString::fromLatin1(schemaDetectionStage));
    else if (ran(2) && !failed("Schema detection: "))
        outcome.stagesDone.append(QString::fromLatin1(schemaStage));
    // When the workspace refused the page, nothing ran, so the stages inferred from the missing
    // prefixes are dropped.
    if (errors.size() == 1 && errors.first() == QStringLiteral("Another analysis was running."))
        outcome.stagesDone.clear();
    return outcome;
}

void AnalysisQueue::finish()
{
    // Counts outcomes, including pages missing from the project, not only the pages that were
    // analysed.
    const qsizetype done = m_outcomes.size();
    qsizetype succeeded = 0;
    QStringList failed;
    for (const PageOutcome& outcome : std::as_const(m_outcomes)) {
        if (outcome.succeeded())
            ++succeeded;
        else
            failed.append(outcome.url.isEmpty() ? json::uuidText(outcome.pageID) : shortPath(outcome.url));
    }
    QString line;
    // Example lines: "Cancelled after 3 of 10 pages; 2 analysed without errors. Failed:
    // /pricing/." or "All 10 pages analysed."
    if (m_cancelled)
        line = QStringLiteral("Cancelled after %1 of %2 pages; %3 analysed without errors.")
                   .arg(done)
                   .arg(m_pages.size())
                   .arg(succeeded);
    else if (failed.isEmpty())
        line = QStringLiteral("All %1 pages analysed.").arg(done);
    else
        line = QStringLiteral("%1 of %2 pages analysed without errors.").arg(succeeded).arg(done);
    if (!failed.isEmpty())
        line += QStringLiteral(" Failed: %1.").arg(failed.join(QStringLiteral(", ")));
    m_closingLine = line;
    // State is cleared before changed and ended are emitted, so handlers see running() false and
    // the closing line set.
    m_running = false;
    m_currentURL.clear();
    m_run.reset();
    forget(m_resumeFile);
    m_workspace.setQueueRunning(false);
    emit changed();
    emit ended();
}

void AnalysisQueue::dismissClosingLine()
{
    // Emitting only on a real change keeps listeners from redrawing for nothing.
    if (m_closingLine.isEmpty())
        return;
    m_closingLine.clear();
    emit changed();
}

QString AnalysisQueue::statusLine() const
{
    if (!m_running)
        return QString();
    QString line = QStringLiteral("Page %1 of %2").arg(m_position).arg(m_pages.size());
    if (!m_currentURL.isEmpty())
        line += QStringLiteral(" \u2014 ") + shortPath(m_currentURL);
    if (m_cancelled)
        return line + QStringLiteral(" \u2014 Cancelling\u2026");
    const QString stage = m_workspace.analysisStage();
    static const char* const names[] = {"Technical SEO", "AI content", "Schema"};
    // Only a leading digit from 1 to 3 of the workspace's stage text is used, to pick the stage
    // name; any other text adds no stage to the line.
    const int number = stage.isEmpty() ? 0 : stage[0].digitValue();
    if (number >= 1 && number <= 3)
        line += QStringLiteral(" \u2014 ") + QString::fromLatin1(names[number - 1]) + QStringLiteral("\u2026");
    return line;
}

qint64 AnalysisQueue::elapsedMilliseconds() const
{
    // Once the queue stops, elapsed time stays fixed at the moment the last page finished.
    return m_running ? now() - m_startedAt : m_lastDoneAt - m_startedAt;
}

std::optional<qint64> AnalysisQueue::remainingMilliseconds() const
{
    const qsizetype done = m_outcomes.size();
    if (!m_running || done == 0)
        return std::nullopt;
    // Example: three pages done 90000 ms after start give 30000 ms per page; with ten pages and
    // 5000 ms since the last one, 7 × 30000 − 5000 = 205000 ms remain. A negative result is shown
    // as zero.
    const qint64 perPage = (m_lastDoneAt - m_startedAt) / done;
    const qint64 left = perPage * (m_pages.size() - done) - (now() - m_lastDoneAt);
    return std::max<qint64>(left, 0);
}

QString AnalysisQueue::durationText(qint64 milliseconds)
{
    // Example: 4325000 ms is 4325 s, shown as "1 h 12 min"; seconds are dropped above an hour.
    const qint64 seconds = milliseconds / 1000;
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg((seconds % 3600) / 60);
}

QString AnalysisQueue::timeLine() const
{
    QString line = durationText(elapsedMilliseconds()) + QStringLiteral(" elapsed");
    // Without an estimate, before the first page finishes or after the end, only the elapsed part
    // is shown.
    if (const auto left = remainingMilliseconds())
        line += QStringLiteral(" \u00b7 about ") + durationText(*left) + QStringLiteral(" left");
    return line;
}

QString AnalysisQueue::resumeFileIn(const QString& projectsFolder)
{
    // One file for each projects folder, not for each project; the project it belongs to is stored
    // inside it.
    return fileio::childPath(projectsFolder, QStringLiteral(".analysis-queue.json"));
}

void AnalysisQueue::writeResume(const QUuid& projectID, const QList<QUuid>& pages) const
{
    // Without a resume file the queue keeps nothing between runs.
    if (m_resumeFile.isEmpty())
        return;
    nlohmann::ordered_json document;
    document["project"] = json::uuidText(projectID).toStdString();
    auto& list = document["pages"] = nlohmann::ordered_json::array();
    for (const QUuid& id : pages)
        list.push_back(json::uuidText(id).toStdString());
    try {
        fileio::saveToFile(m_resumeFile, QByteArray::fromStdString(document.dump()));
    } catch (const Error&) {
        // Only the offer to continue after a restart is lost; the analyses themselves are saved by the store.
    }
}

std::optional<AnalysisQueue::Pending> AnalysisQueue::pending(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    const fileio::ReadResult read = fileio::readFile(path, maxResumeBytes);
    if (!read)
        return std::nullopt;
    // Parsing without exceptions gives a discarded value on malformed text, and that value fails
    // the object check below.
    const auto document = nlohmann::json::parse(read.value().constData(),
                                                read.value().constData() + read.value().size(), nullptr, false);
    if (!document.is_object() || !document.contains("project") || !document["project"].is_string()
        || !document.contains("pages") || !document["pages"].is_array())
        return std::nullopt;
    const auto project = json::parseUuid(QString::fromStdString(document["project"].get<std::string>()));
    if (!project)
        return std::nullopt;
    Pending found{*project, {}};
    // A single entry that is not a valid UUID rejects the whole file instead of resuming part of
    // it.
    for (const auto& page : document["pages"]) {
        if (!page.is_string())
            return std::nullopt;
        const auto id = json::parseUuid(QString::fromStdString(page.get<std::string>()));
        if (!id)
            return std::nullopt;
        found.pageIDs.append(*id);
    }
    // A file with no pages left offers nothing.
    if (found.pageIDs.isEmpty())
        return std::nullopt;
    return found;
}

void AnalysisQueue::forget(const QString& path)
{
    // An empty path means no resume file is kept, so there is nothing to remove.
    if (!path.isEmpty())
        QFile::remove(path);
}

} // namespace larkspire
