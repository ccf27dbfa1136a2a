#include "ui/PageView.h"

#include "report/Dates.h"
#include "ui/RunProgressRow.h"

#include "projects/ProjectStore.h"
#include "ui/Appearance.h"
#include "ui/ClampedLabel.h"
#include "ui/Disclosure.h"
#include "ui/FlowLayout.h"
#include "ui/ExtendedChecksSection.h"
#include "ui/FileDialogReportSaveDialog.h"
#include "ui/Layouts.h"
#include "ui/TaskCard.h"
#include "ui/ViewKit.h"
#include "ui/WheelGuard.h"
#include "ui/WindowState.h"
#include "workflow/WorkspaceModel.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace larkspire {

using appearance::TextStyle;

namespace {

QString performed(bool done)
{
    return done ? QStringLiteral("Completed") : QStringLiteral("Not performed");
}

bool sameSchema(const std::optional<SchemaReview>& a, const std::optional<SchemaReview>& b)
{
    return a.has_value() == b.has_value() && (!a || a->sameContent(*b));
}

} // namespace

bool PageView::sameExceptTaskEdits(const PageRecord& shown, const PageRecord& now)
{
    if (shown.items.size() != now.items.size())
        return false;
    for (qsizetype i = 0; i < shown.items.size(); ++i)
        if (shown.items[i].id != now.items[i].id)
            return false;
    PageRecord a = shown;
    PageRecord b = now;
    a.items.clear();
    b.items.clear();
    return a == b;
}

bool PageView::SummarySource::operator==(const SummarySource& other) const
{
    return audit == other.audit && report == other.report && sameSchema(schema, other.schema);
}

PageView::PageView(ProjectStore& store, WorkspaceModel& worker, WindowState& state, QWidget* parent)
    : DetailView(store, worker, state, parent)
{
    setObjectName(QStringLiteral("pageView"));
    build();
    worker.setSaveDialog(std::make_shared<FileDialogReportSaveDialog>(this));

    connect(&store, &ProjectStore::projectsChanged, this, &PageView::refresh);
    connect(&state, &WindowState::selectedSeverityChanged, this, &PageView::refresh);
    for (auto signal :
         {&WorkspaceModel::aiRunningChanged, &WorkspaceModel::aiModelsChanged, &WorkspaceModel::selectedModelChanged,
          &WorkspaceModel::errorChanged, &WorkspaceModel::aiErrorChanged, &WorkspaceModel::fullAnalysisRunningChanged,
          &WorkspaceModel::analysisStageChanged, &WorkspaceModel::analysisErrorsChanged,
          &WorkspaceModel::runTargetsChanged, &WorkspaceModel::analysisProgressChanged})
        connect(&worker, signal, this, &PageView::refreshWorkspace);
    refresh();
}

void PageView::build()
{
    QVBoxLayout* blocks = buildColumn(QStringLiteral("pageScroll"), QStringLiteral("pageCanvas"), 16);

    // 1, 2: title and address.
    blocks->addWidget(viewkit::label(QStringLiteral("AI Search Workspace"), TextStyle::largeTitle, column));
    address = viewkit::secondaryLabel(QString(), TextStyle::body, column, true);
    address->setObjectName(QStringLiteral("pageAddress"));
    blocks->addWidget(address);

    // 3: the client report.
    QVBoxLayout* content = nullptr;
    blocks->addWidget(
        viewkit::groupBox(QStringLiteral("Client report — all checks in one document"), 10, column, &content));
    auto* exportRow = new FlowLayout(8);
    exportPdf = new QPushButton(QStringLiteral("Export Client Report PDF…"), column);
    exportMarkdown = new QPushButton(QStringLiteral("Export Markdown…"), column);
    exportRow->addWidget(exportPdf);
    exportRow->addWidget(exportMarkdown);
    content->addLayout(exportRow);
    exportError = viewkit::colouredLabel(QString(), TextStyle::body, appearance::red(), column, true);
    exportError->setObjectName(QStringLiteral("exportError"));
    exportError->hide();
    content->addWidget(exportError);
    checkStatus = viewkit::secondaryLabel(QString(), TextStyle::caption, column);
    checkStatus->setObjectName(QStringLiteral("checkStatus"));
    content->addWidget(checkStatus);
    content->addWidget(
        viewkit::secondaryLabel(QStringLiteral("Exports include completed findings and explicitly mark checks not "
                                               "performed. Private notes and task statuses are excluded."),
                                TextStyle::caption, column));
    connect(exportPdf, &QPushButton::clicked, this, [this] { exportReport(true); });
    connect(exportMarkdown, &QPushButton::clicked, this, [this] { exportReport(false); });

    // 4: the full analysis.
    blocks->addWidget(viewkit::groupBox(QStringLiteral("Full page analysis"), 10, column, &content));
    FlowLayout* runRow = buildModelRow(QStringLiteral("Local AI model"), QStringLiteral("modelPicker"),
                                       QStringLiteral("Refresh models"), &refreshModels);
    run = new QPushButton(QStringLiteral("Run Full Analysis"), column);
    run->setObjectName(QStringLiteral("runFullAnalysis"));
    // The prominent button: the accent colour the platform gives default buttons.
    run->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: palette(highlight); color: palette(highlighted-text); border: none;"
        " border-radius: 5px; padding: 5px 14px; font-weight: 600; }"
        "QPushButton:disabled { background-color: palette(midlight); color: palette(mid); }"));
    runRow->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding));
    runRow->addWidget(run);
    content->addLayout(runRow);
    // Why Run stays disabled, beside it: no model to run with.
    modelError = viewkit::colouredLabel(QString(), TextStyle::body, appearance::red(), column, true);
    modelError->setObjectName(QStringLiteral("modelError"));
    modelError->hide();
    content->addWidget(modelError);
    analysisRow = new RunProgressRow(QString(), column);
    analysisRow->setObjectName(QStringLiteral("analysisProgress"));
    progress = analysisRow;
    stage = analysisRow->textLabel();
    content->addWidget(progress);
    connect(analysisRow, &RunProgressRow::cancelRequested, &worker, &WorkspaceModel::cancelFullAnalysis);
    otherRun = viewkit::secondaryLabel(QString(), TextStyle::body, column);
    otherRun->setObjectName(QStringLiteral("otherRun"));
    otherRun->setVisible(false);
    content->addWidget(otherRun);
    analysisErrorBox = new QWidget(column);
    analysisErrorLines = new QVBoxLayout(analysisErrorBox);
    analysisErrorLines->setContentsMargins(0, 0, 0, 0);
    analysisErrorLines->setSpacing(4);
    content->addWidget(analysisErrorBox);
    content->addWidget(viewkit::secondaryLabel(
        QStringLiteral("Runs technical SEO, AI content and schema/content consistency in sequence."),
        TextStyle::caption, column));
    connect(run, &QPushButton::clicked, this, &PageView::runAnalysis);

    // 5: the summary, two columns with a divider.
    summary = viewkit::groupBox(QStringLiteral("Page analysis summary"), 10, column, &content);
    summary->setObjectName(QStringLiteral("summaryBox"));
    auto* columns = new QHBoxLayout;
    columns->setSpacing(16);
    summaryLeft = new QVBoxLayout;
    summaryRight = new QVBoxLayout;
    for (QVBoxLayout* side : {summaryLeft, summaryRight}) {
        side->setSpacing(8);
        side->setAlignment(Qt::AlignTop);
    }
    columns->addLayout(summaryLeft, 1);
    columns->addWidget(viewkit::divider(Qt::Vertical, column));
    columns->addLayout(summaryRight, 1);
    content->addLayout(columns);
    blocks->addWidget(summary);

    // 6: structured data.
    schema = viewkit::groupBox(QStringLiteral("Schema & page-content consistency — manual only"), 10, column, &content);
    schema->setObjectName(QStringLiteral("schemaBox"));
    content->addWidget(viewkit::secondaryLabel(
        QStringLiteral("Detect JSON-LD, Microdata and RDFa in the initial HTML. Compare structured-data claims against "
                       "page text with local AI when requested."),
        TextStyle::caption, column));
    schemaResult = new QVBoxLayout;
    schemaResult->setSpacing(10);
    content->addLayout(schemaResult);
    content->addWidget(
        viewkit::secondaryLabel(QStringLiteral("Missing evidence is not proof of a contradiction. JavaScript-injected "
                                               "schema and rendered page content are not inspected."),
                                TextStyle::caption, column));
    blocks->addWidget(schema);

    // 7: the content review and its tasks.
    review = viewkit::groupBox(QStringLiteral("Local AI analysis — manual only"), 12, column, &content);
    review->setObjectName(QStringLiteral("reviewBox"));
    reviewProgress
        = viewkit::progressRow(QStringLiteral("Analysing locally — first run may take several minutes…"), column);
    content->addWidget(reviewProgress);
    aiError = viewkit::colouredLabel(QString(), TextStyle::body, appearance::red(), column, true);
    aiError->setObjectName(QStringLiteral("aiError"));
    content->addWidget(aiError);
    reviewEmpty = viewkit::secondaryLabel(
        QStringLiteral("No AI analysis saved for this page. Use Run Full Analysis above."), TextStyle::body, column);
    content->addWidget(reviewEmpty);
    reviewSaved = new QWidget(column);
    QVBoxLayout* saved = buildSavedReview(reviewSaved, 12, QStringLiteral("Recommendation tasks"));
    saved->addWidget(viewkit::secondaryLabel(QStringLiteral("Tasks persist when you reanalyse. Recommendations no "
                                                            "longer returned are labelled 'Not in latest analysis'."),
                                             TextStyle::caption, reviewSaved));
    taskCount = viewkit::label(QString(), TextStyle::subheadline, reviewSaved);
    taskCount->setObjectName(QStringLiteral("taskCount"));
    appearance::setBold(taskCount);
    saved->addWidget(taskCount);
    addTaskList(saved);
    pageText = new viewkit::Disclosure(QStringLiteral("View saved page text used for analysis"), reviewSaved);
    pageText->setObjectName(QStringLiteral("pageTextGroup"));
    pageTextLabel = viewkit::label(QString(), TextStyle::caption, pageText->content(), true);
    pageTextLabel->setObjectName(QStringLiteral("pageText"));
    pageText->contentLayout()->addWidget(pageTextLabel);
    saved->addWidget(pageText);
    content->addWidget(reviewSaved);
    content->addWidget(
        viewkit::secondaryLabel(QStringLiteral("AI output is advisory and may be incorrect. This does not measure "
                                               "actual ChatGPT or Google AI search visibility."),
                                TextStyle::caption, column));
    blocks->addWidget(review);

    // 8: the workspace's general error.
    error = viewkit::colouredLabel(QString(), TextStyle::body, appearance::red(), column, true);
    error->setObjectName(QStringLiteral("pageError"));
    blocks->addWidget(error);

    // 9: technical findings.
    findings = new viewkit::Disclosure(QString(), column);
    findings->setObjectName(QStringLiteral("findingsGroup"));
    auto* filterRow = new QHBoxLayout;
    filterRow->setSpacing(8);
    auto* severityLabel = viewkit::label(QStringLiteral("Severity"), TextStyle::body, findings->content());
    severityLabel->setWordWrap(false);
    severityLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    severity = new QComboBox(findings->content());
    severity->setObjectName(QStringLiteral("severityPicker"));
    WheelGuard::guard(severity);
    severity->addItem(QStringLiteral("All"), QString());
    for (Finding::Severity each : Finding::allSeverities())
        severity->addItem(Finding::rawValue(each), Finding::rawValue(each));
    severityLabel->setBuddy(severity);
    severity->setMaximumWidth(240 - severityLabel->sizeHint().width() - filterRow->spacing());
    filterRow->addWidget(severityLabel);
    filterRow->addWidget(severity, 1);
    filterRow->addStretch(100);
    findings->contentLayout()->addLayout(filterRow);
    findings->contentLayout()->addSpacing(6);
    findingList = new QVBoxLayout;
    findingList->setSpacing(0);
    findings->contentLayout()->addLayout(findingList);
    blocks->addWidget(findings);
    blocks->addWidget(extendedChecks = new ExtendedChecksSection(column));
    connect(severity, &QComboBox::activated, this, [this](int index) {
        state.setSelectedSeverity(Finding::severityFromRaw(severity->itemData(index).toString()));
    });

    // 10: the footer.
    blocks->addWidget(
        viewkit::secondaryLabel(QStringLiteral("v0.9 • Unified page analysis • Saved projects and page-level local AI. "
                                               "No spidering, JavaScript rendering or automatic task verification."),
                                TextStyle::caption, column));
    blocks->addStretch(1);
}

void PageView::showPage(const QUuid& project, const QUuid& page)
{
    projectID = project;
    pageID = page;
    {
        // Another page replaces most blocks: the column is laid out once, at the end.
        const viewkit::QuietRebuild quiet(column);
        resetShown();
        refresh();
    }
    scrollToTop();
}

void PageView::resetShown()
{
    // Another page: its blocks are built afresh and its groups start closed.
    shownRecord.reset();
    shownSummary.reset();
    shownSchema.reset();
    shownFindings.reset();
    resetReview();
    exportFailure.reset();
    pageText->setOpen(false);
    findings->setOpen(false);
}

std::optional<PageRecord> PageView::currentPage() const
{
    return store.page(projectID, pageID);
}

void PageView::refresh()
{
    refreshWorkspace();
    const std::optional<PageRecord> page = currentPage();
    if (!page)
        return;
    // A finished run changes several blocks at once: lay the column out once for all of them.
    // Edits of tasks in place (status, notes being typed) touch no block and keep the column.
    std::optional<viewkit::QuietRebuild> quiet;
    if (shownRecord && !sameExceptTaskEdits(*shownRecord, *page))
        quiet.emplace(column);
    shownRecord = page;
    viewkit::syncText(address, page->url);
    viewkit::syncText(checkStatus,
                      QStringLiteral("Technical: ") + performed(page->audit.has_value())
                          + QStringLiteral(" • AI content: ") + performed(page->aiReport.has_value())
                          + QStringLiteral(" • Schema: ") + performed(page->schemaReview.has_value()));
    refreshSummary(*page);
    refreshSchema(*page);
    refreshReview(*page);
    refreshFindings(*page);
    extendedChecks->showChecks(page->extendedChecks);
}

void PageView::refreshWorkspace()
{
    const bool busy = worker.busy();
    syncModels(QStringLiteral("Select model"));
    viewkit::syncEnabled(refreshModels, !busy);
    // A run and its messages show on the page they are for; another page only says what runs.
    const auto& target = worker.fullAnalysisTarget();
    const bool ownRun
        = worker.fullAnalysisRunning() && target && target->projectID == projectID && target->pageID == pageID;
    viewkit::syncText(run, ownRun ? QStringLiteral("Running…") : QStringLiteral("Run Full Analysis"));
    viewkit::syncEnabled(run, !busy && !worker.selectedModel().isEmpty());
    viewkit::syncVisible(progress, ownRun);
    analysisRow->setText(worker.analysisStage());
    analysisRow->setDetail(worker.analysisProgress());
    const bool otherRunning = worker.fullAnalysisRunning() && !ownRun && target;
    if (otherRunning) {
        const QString path = QUrl(target->url).path();
        viewkit::syncText(otherRun,
                          QStringLiteral("Full analysis of %1 running…").arg(path.isEmpty() ? target->url : path));
    }
    viewkit::syncVisible(otherRun, otherRunning);

    const auto& errorsFor = worker.analysisErrorsTarget();
    const QStringList ownErrors = errorsFor && errorsFor->projectID == projectID && errorsFor->pageID == pageID
        ? worker.analysisErrors()
        : QStringList();
    if (shownErrors != ownErrors) {
        shownErrors = ownErrors;
        const viewkit::QuietRebuild quiet(analysisErrorBox);
        viewkit::clearLayout(analysisErrorLines);
        for (const QString& line : shownErrors)
            analysisErrorLines->addWidget(
                viewkit::symbolLine(Symbol::triangle, line, TextStyle::body, appearance::orange(), column));
    }

    if (exporting)
        exportFailure = worker.error();
    viewkit::syncMessage(exportError, exportFailure && worker.error() == exportFailure ? exportFailure : std::nullopt);
    viewkit::syncMessage(modelError, worker.aiModels().isEmpty() ? worker.aiError() : std::nullopt);

    viewkit::syncVisible(reviewProgress, worker.aiRunning() && worker.projectReviewTarget() == projectID);
    const bool ownAIError = !worker.aiErrorProject() || *worker.aiErrorProject() == projectID;
    viewkit::syncMessage(aiError, ownAIError ? worker.aiError() : std::optional<QString>());
    viewkit::syncMessage(error, worker.error());
}

void PageView::refreshSummary(const PageRecord& page)
{
    QList<const Finding*> positives;
    QList<const Finding*> issues;
    if (page.audit)
        for (const Finding& finding : page.audit->findings)
            (finding.severity == Finding::Severity::passed ? positives : issues).append(&finding);
    const QStringList gaps = page.aiReport ? page.aiReport->contentGaps : QStringList();
    const bool structuredData = page.schemaReview
        && page.schemaReview->jsonLDBlocks + page.schemaReview->microdataCount + page.schemaReview->rdfaCount > 0;
    const bool schemaFindings = page.schemaReview && !page.schemaReview->findings.isEmpty();

    SummarySource source{page.audit, page.aiReport, page.schemaReview};
    if (shownSummary == source)
        return;
    shownSummary = std::move(source);
    const viewkit::QuietRebuild quiet(summary);
    viewkit::clearLayout(summaryLeft);
    viewkit::clearLayout(summaryRight);

    QWidget* box = summary;
    QWidget* heading = viewkit::symbolLine(Symbol::checkmarkCircleFill, QStringLiteral("What's working"),
                                           TextStyle::headline, appearance::green(), box);
    summaryLeft->addWidget(heading);
    for (const Finding* finding : positives)
        summaryLeft->addWidget(
            viewkit::symbolLine(Symbol::checkmark, finding->title, TextStyle::body, appearance::green(), box));
    if (page.aiReport) {
        QLabel* title = viewkit::label(QStringLiteral("Content understanding"), TextStyle::body, box);
        appearance::setBold(title);
        summaryLeft->addWidget(title);
        auto* understanding = new ClampedLabel(5, box);
        understanding->setFont(appearance::font(TextStyle::caption, box->font()));
        understanding->setText(page.aiReport->businessUnderstanding);
        summaryLeft->addWidget(understanding);
    }
    if (structuredData)
        summaryLeft->addWidget(viewkit::symbolLine(Symbol::checkmark, QStringLiteral("Structured data detected"),
                                                   TextStyle::body, appearance::green(), box));
    if (positives.isEmpty() && !page.aiReport)
        summaryLeft->addWidget(
            viewkit::secondaryLabel(QStringLiteral("No confirmed positives yet."), TextStyle::body, box));

    summaryRight->addWidget(viewkit::symbolLine(Symbol::triangleFill, QStringLiteral("Needs attention"),
                                                TextStyle::headline, appearance::orange(), box));
    for (const Finding* finding : issues)
        summaryRight->addWidget(
            viewkit::symbolLine(Symbol::triangle, finding->title, TextStyle::body, appearance::orange(), box));
    if (!gaps.isEmpty()) {
        QLabel* title = viewkit::label(QStringLiteral("Content gaps"), TextStyle::body, box);
        appearance::setBold(title);
        summaryRight->addWidget(title);
        for (const QString& gap : gaps)
            summaryRight->addWidget(
                viewkit::symbolLine(Symbol::triangle, gap, TextStyle::body, appearance::orange(), box));
        summaryRight->addWidget(
            viewkit::secondaryLabel(QStringLiteral("AI suggestions should be verified against existing page content."),
                                    TextStyle::caption, box));
    }
    if (schemaFindings) {
        QLabel* title = viewkit::label(QStringLiteral("Schema findings"), TextStyle::body, box);
        appearance::setBold(title);
        summaryRight->addWidget(title);
        for (const SchemaFinding& finding : page.schemaReview->findings)
            summaryRight->addWidget(
                viewkit::symbolLine(Symbol::triangle, finding.title, TextStyle::body, appearance::orange(), box));
    }
    if (issues.isEmpty() && gaps.isEmpty() && !schemaFindings)
        summaryRight->addWidget(
            viewkit::secondaryLabel(QStringLiteral("No issues reported by completed checks."), TextStyle::body, box));
}

void PageView::refreshSchema(const PageRecord& page)
{
    if (shownSchema && sameSchema(*shownSchema, page.schemaReview))
        return;
    shownSchema = page.schemaReview;
    const viewkit::QuietRebuild quiet(schema);
    viewkit::clearLayout(schemaResult);
    QWidget* box = schema;
    if (!page.schemaReview) {
        schemaResult->addWidget(
            viewkit::secondaryLabel(QStringLiteral("No schema check saved yet."), TextStyle::body, box));
        return;
    }
    const SchemaReview& check = *page.schemaReview;
    schemaResult->addWidget(viewkit::secondaryLabel(
        QStringLiteral("Checked ") + dates::defaultDateTime(check.checkedAt)
            + QStringLiteral(" • HTTP HTML snapshot • ")
            + (check.comparedWithModel ? QStringLiteral("Compared with ") + *check.comparedWithModel
                                       : QStringLiteral("Detection only")),
        TextStyle::caption, box));
    QLabel* counts
        = viewkit::label(QStringLiteral("JSON-LD: %1 block(s) • Microdata: %2 item(s) • RDFa: %3 typed item(s)")
                             .arg(check.jsonLDBlocks)
                             .arg(check.microdataCount)
                             .arg(check.rdfaCount),
                         TextStyle::body, box);
    appearance::setBold(counts);
    schemaResult->addWidget(counts);
    if (!check.types.isEmpty())
        schemaResult->addWidget(viewkit::label(QStringLiteral("Types: ") + check.types.join(QStringLiteral(", ")),
                                               TextStyle::body, box, true));
    if (check.findings.isEmpty()) {
        schemaResult->addWidget(viewkit::label(QStringLiteral("No findings from this check. This does not establish "
                                                              "that schema is complete or eligible for rich results."),
                                               TextStyle::body, box));
        return;
    }
    for (const SchemaFinding& finding : check.findings) {
        auto* entry = new QWidget(box);
        auto* lines = new QVBoxLayout(entry);
        lines->setContentsMargins(8, 8, 8, 8);
        lines->setSpacing(5);
        QLabel* title = viewkit::label(SchemaFinding::rawValue(finding.level) + QStringLiteral(": ") + finding.title,
                                       TextStyle::body, entry);
        appearance::setBold(title);
        lines->addWidget(title);
        lines->addWidget(viewkit::label(finding.detail, TextStyle::body, entry, true));
        if (!finding.evidence.isEmpty())
            lines->addWidget(viewkit::secondaryLabel(QStringLiteral("Evidence: ") + finding.evidence,
                                                     TextStyle::caption, entry, true));
        schemaResult->addWidget(entry);
    }
}

void PageView::refreshReview(const PageRecord& page)
{
    viewkit::syncVisible(reviewEmpty, !page.aiReport);
    viewkit::syncVisible(reviewSaved, page.aiReport.has_value());
    std::optional<ShownReview> source;
    if (page.aiReport)
        source = ShownReview{*page.aiReport, page.analysedAt, page.analysedWith.value_or(QString()), {}};
    if (const auto rebuilding = reviewChanged(source); rebuilding && page.aiReport) {
        QWidget* box = reviewSaved;
        QStringList parts;
        if (page.analysedAt)
            parts << QStringLiteral("Saved: ") + dates::abbreviatedDateTime(*page.analysedAt);
        if (page.analysedWith)
            parts << QStringLiteral("Model: ") + *page.analysedWith;
        if (!parts.isEmpty()) {
            QLabel* saved = viewkit::secondaryLabel(parts.join(QStringLiteral("    ")), TextStyle::caption, box);
            saved->setObjectName(QStringLiteral("reviewSavedLine"));
            reviewContent->addWidget(saved);
        }
        addReport(reviewContent, *page.aiReport,
                  {QStringLiteral("Business understanding"), QStringLiteral("Content gaps"),
                   QStringLiteral("Entity observations"), QStringLiteral("Question & answer simulation")},
                  box);
    }
    refreshTasks(page);
    viewkit::syncVisible(pageText, page.sourceText.has_value());
    viewkit::syncText(pageTextLabel, page.sourceText.value_or(QString()));
}

void PageView::refreshTasks(const PageRecord& page)
{
    int outstanding = 0;
    int completed = 0;
    for (const WorkItem& item : page.items) {
        if (item.status == WorkItem::Status::completed)
            ++completed;
        else if (item.status != WorkItem::Status::dismissed)
            ++outstanding;
    }
    viewkit::syncText(taskCount, QStringLiteral("%1 outstanding • %2 completed").arg(outstanding).arg(completed));

    syncTaskCards(TaskCard::Kind::page, page.items, reviewSaved);
}

void PageView::refreshFindings(const PageRecord& page)
{
    viewkit::syncVisible(findings, page.audit.has_value());
    if (!page.audit)
        return;
    findings->setTitle(QStringLiteral("Technical findings (%1)").arg(page.audit->findings.size()));
    const std::optional<Finding::Severity> filter = state.selectedSeverity();
    viewkit::syncComboValue(severity, filter ? Finding::rawValue(*filter) : QString());

    FindingsSource source{page.audit, filter};
    if (shownFindings == source)
        return;
    shownFindings = std::move(source);
    const viewkit::QuietRebuild quiet(findings->content());
    QList<const Finding*> listed;
    for (const Finding& finding : page.audit->findings)
        if (!filter || finding.severity == *filter)
            listed.append(&finding);
    viewkit::clearLayout(findingList);
    QWidget* box = findings->content();
    for (const Finding* finding : listed) {
        auto* entry = new QWidget(box);
        entry->setObjectName(QStringLiteral("findingEntry"));
        auto* lines = new QVBoxLayout(entry);
        lines->setContentsMargins(0, 5, 0, 5);
        lines->setSpacing(5);
        QLabel* title = viewkit::label(Finding::rawValue(finding->severity) + QStringLiteral(": ") + finding->title,
                                       TextStyle::body, entry);
        appearance::setBold(title);
        lines->addWidget(title);
        lines->addWidget(viewkit::label(finding->detail, TextStyle::body, entry, true));
        lines->addWidget(viewkit::secondaryLabel(QStringLiteral("Recommendation: ") + finding->recommendation,
                                                 TextStyle::body, entry, true));
        lines->addWidget(
            viewkit::label(QStringLiteral("Evidence: ") + finding->evidence, TextStyle::caption, entry, true));
        findingList->addWidget(entry);
        findingList->addWidget(viewkit::divider(Qt::Horizontal, box));
    }
}

void PageView::exportReport(bool pdf)
{
    const std::optional<WebsiteProject> project = store.project(projectID);
    const std::optional<PageRecord> page = currentPage();
    if (!project || !page)
        return;
    exporting = true;
    worker.exportUnified(*project, *page, store, pdf);
    exporting = false;
}

void PageView::setItemStatus(const QUuid& itemID, WorkItem::Status status)
{
    store.setPageItemStatus(projectID, pageID, itemID, status);
}

void PageView::setItemNotes(const QUuid& itemID, const QString& notes)
{
    store.setPageItemNotes(projectID, pageID, itemID, notes);
}

void PageView::runAnalysis()
{
    const std::optional<PageRecord> page = currentPage();
    if (!page || worker.busy() || worker.selectedModel().isEmpty())
        return;
    keepFocusNear(run);
    worker.runFullAnalysis(store, projectID, *page);
}

} // namespace larkspire
