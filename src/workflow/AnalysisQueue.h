#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace larkspire {

class ProjectStore;
class WorkspaceModel;
struct WebsiteProject;

// Analyses the pages of one project one after another, each by the workspace's full analysis (the model is
// one per machine), in list order. A page that fails is marked and the queue goes on; one Cancel stops it
// after what is done has been saved. While it runs the workspace refuses single analyses.
//
// With a resume file the queue keeps the pages it has not finished there (written atomically after each
// page), so that after a quit, a crash or a closed lid the window can offer to continue with them. The file
// goes when the queue ends or is cancelled.
class AnalysisQueue : public QObject
{
    Q_OBJECT
public:
    // Stage names of a page outcome.
    static constexpr const char* technicalStage = "technical";
    static constexpr const char* contentStage = "content";
    static constexpr const char* schemaStage = "schema";
    static constexpr const char* schemaDetectionStage = "schema detection"; // saved without the AI comparison

    struct PageOutcome
    {
        QUuid pageID;
        QString url;
        QStringList stagesDone; // of the stage names above, in stage order
        QStringList errors; // the analysis's error lines; empty when every stage succeeded
        bool succeeded() const { return errors.isEmpty(); }
    };

    // The pages the resume file names.
    struct Pending
    {
        QUuid projectID;
        QList<QUuid> pageIDs;
    };

    explicit AnalysisQueue(WorkspaceModel& workspace, QObject* parent = nullptr);
    ~AnalysisQueue() override;

    // The project's pages in list order; with `onlyUnanalysed` those without a content review.
    static QList<QUuid> pagesToAnalyse(const WebsiteProject& project, bool onlyUnanalysed);

    // Starts the queue over these pages of the project and returns its job, which the window ignores and the
    // command line and tests may await; it never throws. Refused (running() stays false) while the queue or
    // any analysis runs, or when there is nothing to analyse.
    QCoro::Task<void> start(ProjectStore& store, const QUuid& projectID, const QList<QUuid>& pageIDs);
    // Cancels the running page's stage (nothing of it is saved) and runs no further page.
    void cancel();

    bool running() const { return m_running; }
    const std::optional<QUuid>& projectID() const { return m_projectID; }
    int total() const { return int(m_pages.size()); }
    int position() const { return m_position; } // 1-based, of the page running; 0 before the first
    int pagesDone() const { return int(m_outcomes.size()); }
    const QString& currentURL() const { return m_currentURL; }
    const QList<PageOutcome>& outcomes() const { return m_outcomes; }
    // The first error line of each page that failed in the latest queue.
    const QHash<QUuid, QString>& failures() const { return m_failures; }
    bool wasCancelled() const { return m_cancelled; }

    // "Page 3 of 40 — /pricing/ — AI content…"
    QString statusLine() const;
    // "12 min 5 s elapsed · about 1 h 20 min left", the estimate from the pages done.
    QString timeLine() const;
    qint64 elapsedMilliseconds() const;
    std::optional<qint64> remainingMilliseconds() const;
    // After the queue ended: how many succeeded and which failed; empty before.
    const QString& closingLine() const { return m_closingLine; }
    void dismissClosingLine();

    // "45 s", "12 min 5 s", "1 h 20 min".
    static QString durationText(qint64 milliseconds);

    // The resume file; empty (the default) keeps none.
    void setResumeFile(const QString& path) { m_resumeFile = path; }
    static QString resumeFileIn(const QString& projectsFolder);
    // What a resume file names, or nothing when there is none or it cannot be read.
    static std::optional<Pending> pending(const QString& path);
    static void forget(const QString& path);

    // For tests: the clock the times are read from (milliseconds, steady).
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

signals:
    void changed(); // any of the state above
    void pageFinished(const larkspire::AnalysisQueue::PageOutcome& outcome);
    void ended();

private:
    struct Run;
    QCoro::Task<void> job(QPointer<ProjectStore> store, QUuid projectID, QList<QUuid> pages, std::shared_ptr<Run> run);
    PageOutcome outcomeOf(const QUuid& pageID, const QString& url, const QStringList& errors,
                          std::optional<qsizetype> cancelledAtStage = std::nullopt) const;
    void writeResume(const QUuid& projectID, const QList<QUuid>& pages) const;
    void finish();
    qint64 now() const;

    WorkspaceModel& m_workspace;
    std::shared_ptr<Run> m_run;
    std::function<qint64()> m_clock;
    QElapsedTimer m_timer;
    QString m_resumeFile;

    bool m_running = false;
    bool m_cancelled = false;
    std::optional<QUuid> m_projectID;
    QList<QUuid> m_pages;
    int m_position = 0;
    QString m_currentURL;
    QList<PageOutcome> m_outcomes;
    QHash<QUuid, QString> m_failures;
    qint64 m_startedAt = 0;
    qint64 m_lastDoneAt = 0;
    QString m_closingLine;
};

} // namespace larkspire
