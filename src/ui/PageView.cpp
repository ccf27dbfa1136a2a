#include "ui/PageView.h"

#include "audit/ExtendedNotes.h"
#include "report/Dates.h"
#include "ui/ReadinessPanel.h"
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
    return audit == other.audit && report == other.report && sameSchema(schema, other.schema)
        && extended == other.extended;
}

PageView::PageView(ProjectStore& store, WorkspaceModel& worker, WindowState& state, QWidget* parent)
    : DetailView(store, worker, state, parent)
{
    setObjectName(QStringLiteral("pageView"));
    build();
    m_saveDialog = std::make_shared<FileDialogReportSaveDialog>(this, store.settingsFile());
    worker.setSaveDialog(m_saveDialog);

    connect(&store, &ProjectStore::projectsChanged, this, &PageView::refresh);
    connect(&state, &WindowState::selectedSeverityChanged, this, &PageView::refresh);
    for (auto signal :
         {&WorkspaceModel::aiRunningChanged, &WorkspaceModel::aiModelsChanged, &WorkspaceModel::selectedModelChanged,
          &WorkspaceModel::errorChanged, &WorkspaceModel::aiErrorChanged, &WorkspaceModel::fullAnalysisRunningChanged,
          &WorkspaceModel::analysisStageChanged, &WorkspaceModel::analysisErrorsChanged,
          &WorkspaceModel::analysisNoticeChanged, &WorkspaceModel::runTargetsChanged,
          &WorkspaceModel::analysisProgressChanged, &WorkspaceModel::readinessChanged})
        connect(&worker, signal, this, &PageView::refreshWorkspace);
    refresh();
}

void PageView::build()
{
    QVBoxLayout* blocks = buildColumn(QStringLiteral("pageScroll"), QStringLiteral("pageCanvas"), 16);

    // 1, 2: title and address.
    blocks->addWidget(viewkit::label(QStringLiteral("AI Search Workspace"), TextStyle::largeTitle, m_column));
    m_addressLabel = viewkit::secondaryLabel(QString(), TextStyle::body, m_column, true);
    m_addressLabel->setObjectName(QStringLiteral("pageAddress"));
    blocks->addWidget(m_addressLabel);

    // 3: the client report.
    QVBoxLayout* content = nullptr;
    blocks->addWidget(
        viewkit::groupBox(QStringLiteral("Client report — all checks in one document"), 10, m_column, &content));
    auto* exportRow = new FlowLayout(8);
    m_exportPdfButton = new QPushButton(QStringLiteral("Export Client Report PDF…"), m_column);
    m_exportMarkdownButton = new QPushButton(QStringLiteral("Export Markdown…"), m_column);
    exportRow->addWidget(m_exportPdfButton);
    exportRow->addWidget(m_exportMarkdownButton);
    content->addLayout(exportRow);
    m_exportErrorLabel = viewkit::colouredLabel(QString(), TextStyle::body, appearance::red(), m_column, true);
    m_exportErrorLabel->setObjectName(QStringLiteral("exportError"));
    m_exportErrorLabel->hide();
    content->addWidget(m_exportErrorLabel);
    m_checkStatusLabel = viewkit::secondaryLabel(QString(), TextStyle::caption, m_column);
    m_checkStatusLabel->setObjectName(QStringLiteral("checkStatus"));
    content->addWidget(m_checkStatusLabel);
    content->addWidget(
        viewkit::secondaryLabel(QStringLiteral("Exports include completed findings and explicitly mark checks not "
                                               "performed. Private notes and task statuses are excluded."),
                                TextStyle::caption, m_column));
    connect(m_exportPdfButton, &QPushButton::clicked, this, [this] { exportReport(true); });
    connect(m_exportMarkdownButton, &QPushButton::clicked, this, [this] { exportReport(false); });

    // 4: the full analysis.
    blocks->addWidget(viewkit::groupBox(QStringLiteral("Full page analysis"), 10, m_column, &content));
    FlowLayout* runRow = buildModelRow(QStringLiteral("Local AI model"), QStringLiteral("modelPicker"),
                                       QStringLiteral("Refresh models"), &m_refreshModelsButton);
    m_runButton = new QPushButton(QStringLiteral("Run Full Analysis"), m_column);
    m_runButton->setObjectName(QStringLiteral("runFullAnalysis"));
    // The prominent button: the accent colour the platform gives default buttons.
    m_runButton->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: palette(highlight); color: palette(highlighted-text); border: none;"
        " border-radius: 5px; padding: 5px 14px; font-weight: 600; }"
        "QPushButton:disabled { background-color: palette(midlight); color: palette(mid); }"));
    runRow->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding));
    runRow->addWidget(m_runButton);
    content->addLayout(runRow);
    // Why Run stays disabled, beside it: no model to run with.
    m_modelErrorLabel = viewkit::colouredLabel(QString(), TextStyle::body, appearance::red(), m_column, true);
    m_modelErrorLabel->setObjectName(QStringLiteral("modelError"));
    m_modelErrorLabel->hide();
    content->addWidget(m_modelErrorLabel);
    m_readinessPanel = new ReadinessPanel(m_worker, false, readiness::withoutModelNote(), m_column);
    content->addWidget(m_readinessPanel);
    m_analysisProgressRow = new RunProgressRow(QString(), m_column);
    m_analysisProgressRow->setObjectName(QStringLiteral("analysisProgress"));
    m_progressIndicator = m_analysisProgressRow;
    m_stageLabel = m_analysisProgressRow->textLabel();
    content->addWidget(m_progressIndicator);
    connect(m_analysisProgressRow, &RunProgressRow::cancelRequested, &m_worker, &WorkspaceModel::cancelFullAnalysis);
    m_otherRunLabel = viewkit::secondaryLabel(QString(), TextStyle::body, m_column);
    m_otherRunLabel->setObjectName(QStringLiteral("otherRun"));
    m_otherRunLabel->setVisible(false);
    content->addWidget(m_otherRunLabel);
    m_analysisErrorBox = new QWidget(m_column);
    m_analysisErrorLines = new QVBoxLayout(m_analysisErrorBox);
    m_analysisErrorLines->setContentsMargins(0, 0, 0, 0);
    m_analysisErrorLines->setSpacing(4);
    content->addWidget(m_analysisErrorBox);
    content->addWidget(viewkit::secondaryLabel(
        QStringLiteral("Runs technical SEO, AI content and schema/content consistency in sequence."),
        TextStyle::caption, m_column));
    connect(m_runButton, &QPushButton::clicked, this, &PageView::runAnalysis);

    // 5: the summary, two columns with a divider.
    m_summaryBox = viewkit::groupBox(QStringLiteral("Page analysis summary"), 10, m_column, &content);
    m_summaryBox->setObjectName(QStringLiteral("summaryBox"));
    auto* columns = new QHBoxLayout;
    columns->setSpacing(16);
    m_summaryLeft = new QVBoxLayout;
    m_summaryRight = new QVBoxLayout;
    for (QVBoxLayout* side : {m_summaryLeft, m_summaryRight})
        side->setSpacing(8);
    columns->addLayout(m_summaryLeft, 1);
    columns->addWidget(viewkit::divider(Qt::Vertical, m_column));
    columns->addLayout(m_summaryRight, 1);
    content->addLayout(columns);
    blocks->addWidget(m_summaryBox);

    // 6: structured data.
    m_schemaBox
        = viewkit::groupBox(QStringLiteral("Schema & page-content consistency — manual only"), 10, m_column, &content);
    m_schemaBox->setObjectName(QStringLiteral("schemaBox"));
    content->addWidget(viewkit::secondaryLabel(
        QStringLiteral("Detect JSON-LD, Microdata and RDFa in the initial HTML. Compare structured-data claims against "
                       "page text with local AI when requested."),
        TextStyle::caption, m_column));
    m_schemaResult = new QVBoxLayout;
    m_schemaResult->setSpacing(10);
    content->addLayout(m_schemaResult);
    content->addWidget(
        viewkit::secondaryLabel(QStringLiteral("Missing evidence is not proof of a contradiction. JavaScript-injected "
                                               "schema and rendered page content are not inspected."),
                                TextStyle::caption, m_column));
    blocks->addWidget(m_schemaBox);

    // 7: the content review and its tasks.
    m_reviewBox = viewkit::groupBox(QStringLiteral("Local AI analysis — manual only"), 12, m_column, &content);
    m_reviewBox->setObjectName(QStringLiteral("reviewBox"));
    m_reviewProgress
        = viewkit::progressRow(QStringLiteral("Analysing locally — first run may take several minutes…"), m_column);
    content->addWidget(m_reviewProgress);
    m_aiErrorLabel = viewkit::colouredLabel(QString(), TextStyle::body, appearance::red(), m_column, true);
    m_aiErrorLabel->setObjectName(QStringLiteral("aiError"));
    content->addWidget(m_aiErrorLabel);
    m_reviewEmpty = viewkit::secondaryLabel(
        QStringLiteral("No AI analysis saved for this page. Use Run Full Analysis above."), TextStyle::body, m_column);
    content->addWidget(m_reviewEmpty);
    m_reviewSaved = new QWidget(m_column);
    QVBoxLayout* saved = buildSavedReview(m_reviewSaved, 12, QStringLiteral("Recommendation tasks"));
    saved->addWidget(viewkit::secondaryLabel(QStringLiteral("Tasks persist when you reanalyse. Recommendations no "
                                                            "longer returned are labelled 'Not in latest analysis'."),
                                             TextStyle::caption, m_reviewSaved));
    m_taskCountLabel = viewkit::label(QString(), TextStyle::subheadline, m_reviewSaved);
    m_taskCountLabel->setObjectName(QStringLiteral("taskCount"));
    appearance::setBold(m_taskCountLabel);
    saved->addWidget(m_taskCountLabel);
    addTaskList(saved);
    m_pageTextGroup = new viewkit::Disclosure(QStringLiteral("View saved page text used for analysis"), m_reviewSaved);
    m_pageTextGroup->setObjectName(QStringLiteral("pageTextGroup"));
    m_pageTextLabel = viewkit::label(QString(), TextStyle::caption, m_pageTextGroup->content(), true);
    m_pageTextLabel->setObjectName(QStringLiteral("pageText"));
    m_pageTextGroup->contentLayout()->addWidget(m_pageTextLabel);
    saved->addWidget(m_pageTextGroup);
    content->addWidget(m_reviewSaved);
    content->addWidget(
        viewkit::secondaryLabel(QStringLiteral("AI output is advisory and may be incorrect. This does not measure "
                                               "actual ChatGPT or Google AI search visibility."),
                                TextStyle::caption, m_column));
    blocks->addWidget(m_reviewBox);

    // 8: the workspace's general error.
    m_errorLabel = viewkit::colouredLabel(QString(), TextStyle::body, appearance::red(), m_column, true);
    m_errorLabel->setObjectName(QStringLiteral("pageError"));
    blocks->addWidget(m_errorLabel);

    // 9: technical findings.
    m_findingsGroup = new viewkit::Disclosure(QString(), m_column);
    m_findingsGroup->setObjectName(QStringLiteral("findingsGroup"));
    auto* filterRow = new QHBoxLayout;
    filterRow->setSpacing(8);
    auto* severityLabel = viewkit::label(QStringLiteral("Severity"), TextStyle::body, m_findingsGroup->content());
    severityLabel->setWordWrap(false);
    severityLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_severityPicker = new QComboBox(m_findingsGroup->content());
    m_severityPicker->setObjectName(QStringLiteral("severityPicker"));
    WheelGuard::guard(m_severityPicker);
    m_severityPicker->addItem(QStringLiteral("All"), QString());
    for (Finding::Severity each : Finding::allSeverities())
        m_severityPicker->addItem(Finding::rawValue(each), Finding::rawValue(each));
    severityLabel->setBuddy(m_severityPicker);
    m_severityPicker->setMaximumWidth(240 - severityLabel->sizeHint().width() - filterRow->spacing());
    filterRow->addWidget(severityLabel);
    filterRow->addWidget(m_severityPicker, 1);
    filterRow->addStretch(100);
    m_findingsGroup->contentLayout()->addLayout(filterRow);
    m_findingsGroup->contentLayout()->addSpacing(6);
    m_findingList = new QVBoxLayout;
    m_findingList->setSpacing(0);
    m_findingsGroup->contentLayout()->addLayout(m_findingList);
    blocks->addWidget(m_findingsGroup);
    blocks->addWidget(m_extendedChecks = new ExtendedChecksSection(m_column));
    connect(m_severityPicker, &QComboBox::activated, this, [this](int index) {
        m_state.setSelectedSeverity(Finding::severityFromRaw(m_severityPicker->itemData(index).toString()));
    });

    // 10: the footer.
    blocks->addWidget(
        viewkit::secondaryLabel(QStringLiteral("v0.9 • Unified page analysis • Saved projects and page-level local AI. "
                                               "No spidering, JavaScript rendering or automatic task verification."),
                                TextStyle::caption, m_column));
    blocks->addStretch(1);
}

void PageView::showPage(const QUuid& project, const QUuid& page)
{
    m_projectID = project;
    m_pageID = page;
    {
        // Another page replaces most blocks: the column is laid out once, at the end.
        const viewkit::QuietRebuild quiet(m_column);
        resetShown();
        refresh();
    }
    scrollToTop();
}

void PageView::resetShown()
{
    // Another page: its blocks are built afresh and its groups start closed.
    m_shownRecord.reset();
    m_shownSummary.reset();
    m_shownSchema.reset();
    m_shownFindings.reset();
    resetReview();
    m_exportFailure.reset();
    m_pageTextGroup->setOpen(false);
    m_findingsGroup->setOpen(false);
}

std::optional<PageRecord> PageView::currentPage() const
{
    return m_store.page(m_projectID, m_pageID);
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
    if (m_shownRecord && !sameExceptTaskEdits(*m_shownRecord, *page))
        quiet.emplace(m_column);
    m_shownRecord = page;
    viewkit::syncText(m_addressLabel, page->url);
    viewkit::syncText(m_checkStatusLabel,
                      QStringLiteral("Technical: ") + performed(page->audit.has_value())
                          + QStringLiteral(" • AI content: ") + performed(page->aiReport.has_value())
                          + QStringLiteral(" • Schema: ") + performed(page->schemaReview.has_value()));
    refreshSummary(*page);
    refreshSchema(*page);
    refreshReview(*page);
    refreshFindings(*page);
    m_extendedChecks->showChecks(page->extendedChecks);
}

void PageView::refreshWorkspace()
{
    const bool busy = m_worker.busy();
    syncModels(QStringLiteral("Select model"));
    viewkit::syncEnabled(m_refreshModelsButton, !busy);
    // A run and its messages show on the page they are for; another page only says what runs.
    const auto& target = m_worker.fullAnalysisTarget();
    const bool ownRun
        = m_worker.fullAnalysisRunning() && target && target->projectID == m_projectID && target->pageID == m_pageID;
    viewkit::syncText(m_runButton, ownRun ? QStringLiteral("Running…") : QStringLiteral("Run Full Analysis"));
    viewkit::syncEnabled(m_runButton, !busy && canRun());
    const QString runTip = m_worker.selectedModel().isEmpty() ? readiness::withoutModelNote() : QString();
    if (m_runButton->toolTip() != runTip)
        m_runButton->setToolTip(runTip);
    viewkit::syncVisible(m_progressIndicator, ownRun);
    m_analysisProgressRow->setText(m_worker.analysisStage());
    m_analysisProgressRow->setDetail(m_worker.analysisProgress());
    const bool otherRunning = m_worker.fullAnalysisRunning() && !ownRun && target;
    if (otherRunning) {
        const QString path = QUrl(target->url).path();
        viewkit::syncText(m_otherRunLabel,
                          QStringLiteral("Full analysis of %1 running…").arg(path.isEmpty() ? target->url : path));
    }
    viewkit::syncVisible(m_otherRunLabel, otherRunning);

    const auto& errorsFor = m_worker.analysisErrorsTarget();
    const bool ownMessages = errorsFor && errorsFor->projectID == m_projectID && errorsFor->pageID == m_pageID;
    const QStringList ownErrors = ownMessages ? m_worker.analysisErrors() : QStringList();
    const std::optional<QString> ownNotice = ownMessages ? m_worker.analysisNotice() : std::nullopt;
    if (m_shownErrors != ownErrors || m_shownNotice != ownNotice) {
        m_shownErrors = ownErrors;
        m_shownNotice = ownNotice;
        const viewkit::QuietRebuild quiet(m_analysisErrorBox);
        viewkit::clearLayout(m_analysisErrorLines);
        m_analysisNoticeLabel = nullptr;
        for (const QString& line : m_shownErrors)
            m_analysisErrorLines->addWidget(
                viewkit::symbolLine(Symbol::triangle, line, TextStyle::body, appearance::orange(), m_column));
        // After a cancel: what was kept and what was not run, as plain news rather than a warning.
        if (m_shownNotice) {
            m_analysisNoticeLabel = viewkit::label(*m_shownNotice, TextStyle::body, m_column);
            m_analysisNoticeLabel->setObjectName(QStringLiteral("analysisNotice"));
            m_analysisErrorLines->addWidget(m_analysisNoticeLabel);
        }
    }

    if (m_exporting)
        m_exportFailure = m_worker.error();
    viewkit::syncMessage(m_exportErrorLabel,
                         m_exportFailure && m_worker.error() == m_exportFailure ? m_exportFailure : std::nullopt);
    viewkit::syncMessage(m_modelErrorLabel, m_worker.aiModels().isEmpty() ? m_worker.aiError() : std::nullopt);

    viewkit::syncVisible(m_reviewProgress, m_worker.aiRunning() && m_worker.projectReviewTarget() == m_projectID);
    const bool ownAIError = !m_worker.aiErrorProject() || *m_worker.aiErrorProject() == m_projectID;
    viewkit::syncMessage(m_aiErrorLabel, ownAIError ? m_worker.aiError() : std::optional<QString>());
    viewkit::syncMessage(m_errorLabel, m_worker.error());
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

    const QList<ExtendedCheck> extendedIssues
        = page.extendedChecks ? extendedNotes::needingAttention(*page.extendedChecks) : QList<ExtendedCheck>();

    SummarySource source{page.audit, page.aiReport, page.schemaReview, page.extendedChecks};
    if (m_shownSummary == source)
        return;
    m_shownSummary = std::move(source);
    const viewkit::QuietRebuild quiet(m_summaryBox);
    viewkit::clearLayout(m_summaryLeft);
    viewkit::clearLayout(m_summaryRight);

    QWidget* box = m_summaryBox;
    QWidget* heading = viewkit::symbolLine(Symbol::checkmarkCircleFill, QStringLiteral("What's working"),
                                           TextStyle::headline, appearance::green(), box);
    m_summaryLeft->addWidget(heading);
    // Where the extended checks know better, the finding keeps its words and says so beneath them.
    auto addQualification = [&page, box](QVBoxLayout* column, const Finding& finding) {
        if (!page.extendedChecks)
            return;
        if (const auto note = extendedNotes::qualification(finding, *page.extendedChecks)) {
            QLabel* label = viewkit::colouredLabel(*note, TextStyle::caption, appearance::orange(), box);
            label->setObjectName(QStringLiteral("findingQualification"));
            // Under the finding's words, past its symbol.
            label->setContentsMargins(QFontMetrics(appearance::font(TextStyle::body, box->font())).ascent() + 6, 0, 0,
                                      0);
            column->addWidget(label);
        }
    };
    for (const Finding* finding : positives) {
        m_summaryLeft->addWidget(
            viewkit::symbolLine(Symbol::checkmark, finding->title, TextStyle::body, appearance::green(), box));
        addQualification(m_summaryLeft, *finding);
    }
    if (page.aiReport) {
        QLabel* title = viewkit::label(QStringLiteral("Content understanding"), TextStyle::body, box);
        appearance::setBold(title);
        m_summaryLeft->addWidget(title);
        auto* understanding = new ClampedLabel(5, box);
        understanding->setFont(appearance::font(TextStyle::caption, box->font()));
        understanding->setText(page.aiReport->businessUnderstanding);
        m_summaryLeft->addWidget(understanding);
    }
    if (structuredData)
        m_summaryLeft->addWidget(viewkit::symbolLine(Symbol::checkmark, QStringLiteral("Structured data detected"),
                                                     TextStyle::body, appearance::green(), box));
    if (positives.isEmpty() && !page.aiReport)
        m_summaryLeft->addWidget(
            viewkit::secondaryLabel(QStringLiteral("No confirmed positives yet."), TextStyle::body, box));

    m_summaryRight->addWidget(viewkit::symbolLine(Symbol::triangleFill, QStringLiteral("Needs attention"),
                                                  TextStyle::headline, appearance::orange(), box));
    for (const Finding* finding : issues) {
        m_summaryRight->addWidget(
            viewkit::symbolLine(Symbol::triangle, finding->title, TextStyle::body, appearance::orange(), box));
        addQualification(m_summaryRight, *finding);
    }
    if (!gaps.isEmpty()) {
        QLabel* title = viewkit::label(QStringLiteral("Content gaps"), TextStyle::body, box);
        appearance::setBold(title);
        m_summaryRight->addWidget(title);
        for (const QString& gap : gaps)
            m_summaryRight->addWidget(
                viewkit::symbolLine(Symbol::triangle, gap, TextStyle::body, appearance::orange(), box));
        m_summaryRight->addWidget(
            viewkit::secondaryLabel(QStringLiteral("AI suggestions should be verified against existing page content."),
                                    TextStyle::caption, box));
    }
    if (schemaFindings) {
        QLabel* title = viewkit::label(QStringLiteral("Schema findings"), TextStyle::body, box);
        appearance::setBold(title);
        m_summaryRight->addWidget(title);
        for (const SchemaFinding& finding : page.schemaReview->findings)
            m_summaryRight->addWidget(
                viewkit::symbolLine(Symbol::triangle, finding.title, TextStyle::body, appearance::orange(), box));
    }
    if (!extendedIssues.isEmpty()) {
        QLabel* title = viewkit::label(QStringLiteral("Extended checks"), TextStyle::body, box);
        appearance::setBold(title);
        m_summaryRight->addWidget(title);
        for (const ExtendedCheck& check : extendedIssues)
            m_summaryRight->addWidget(viewkit::symbolLine(
                check.verdict == ExtendedCheck::Verdict::problem ? Symbol::triangleFill : Symbol::triangle, check.title,
                TextStyle::body, appearance::orange(), box));
    }
    if (issues.isEmpty() && gaps.isEmpty() && !schemaFindings && extendedIssues.isEmpty())
        m_summaryRight->addWidget(
            viewkit::secondaryLabel(QStringLiteral("No issues reported by completed checks."), TextStyle::body, box));
    // Both columns start at the top. A stretch below rather than a top-aligned column: an aligned
    // layout is given no more height than its preferred size, which wrapped lines can exceed.
    m_summaryLeft->addStretch(1);
    m_summaryRight->addStretch(1);
}

void PageView::refreshSchema(const PageRecord& page)
{
    if (m_shownSchema && sameSchema(*m_shownSchema, page.schemaReview))
        return;
    m_shownSchema = page.schemaReview;
    const viewkit::QuietRebuild quiet(m_schemaBox);
    viewkit::clearLayout(m_schemaResult);
    QWidget* box = m_schemaBox;
    if (!page.schemaReview) {
        m_schemaResult->addWidget(
            viewkit::secondaryLabel(QStringLiteral("No schema check saved yet."), TextStyle::body, box));
        return;
    }
    const SchemaReview& check = *page.schemaReview;
    m_schemaResult->addWidget(viewkit::secondaryLabel(
        QStringLiteral("Checked ") + dates::defaultDateTime(check.checkedAt)
            + QStringLiteral(" • HTTP HTML snapshot • ")
            + (check.comparedWithModel ? QStringLiteral("Compared with ") + *check.comparedWithModel
                                       : QStringLiteral("Detection only")),
        TextStyle::caption, box));
    if (check.modelRead) {
        QLabel* read = viewkit::secondaryLabel(*check.modelRead, TextStyle::caption, box, true);
        read->setObjectName(QStringLiteral("schemaReadNote"));
        m_schemaResult->addWidget(read);
    }
    QLabel* counts
        = viewkit::label(QStringLiteral("JSON-LD: %1 block(s) • Microdata: %2 item(s) • RDFa: %3 typed item(s)")
                             .arg(check.jsonLDBlocks)
                             .arg(check.microdataCount)
                             .arg(check.rdfaCount),
                         TextStyle::body, box);
    appearance::setBold(counts);
    m_schemaResult->addWidget(counts);
    if (!check.types.isEmpty())
        m_schemaResult->addWidget(viewkit::label(QStringLiteral("Types: ") + check.types.join(QStringLiteral(", ")),
                                                 TextStyle::body, box, true));
    if (check.findings.isEmpty()) {
        m_schemaResult->addWidget(
            viewkit::label(QStringLiteral("No findings from this check. This does not establish "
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
        m_schemaResult->addWidget(entry);
    }
}

void PageView::refreshReview(const PageRecord& page)
{
    viewkit::syncVisible(m_reviewEmpty, !page.aiReport);
    viewkit::syncVisible(m_reviewSaved, page.aiReport.has_value());
    std::optional<ShownReview> source;
    if (page.aiReport)
        source
            = ShownReview{*page.aiReport, page.analysedAt, page.analysedWith.value_or(QString()), {}, page.modelRead};
    if (const auto rebuilding = reviewChanged(source); rebuilding && page.aiReport) {
        QWidget* box = m_reviewSaved;
        QStringList parts;
        if (page.analysedAt)
            parts << QStringLiteral("Saved: ") + dates::abbreviatedDateTime(*page.analysedAt);
        if (page.analysedWith)
            parts << QStringLiteral("Model: ") + *page.analysedWith;
        if (!parts.isEmpty()) {
            QLabel* saved = viewkit::secondaryLabel(parts.join(QStringLiteral("    ")), TextStyle::caption, box);
            saved->setObjectName(QStringLiteral("reviewSavedLine"));
            m_reviewContent->addWidget(saved);
        }
        if (page.modelRead) {
            QLabel* read = viewkit::secondaryLabel(*page.modelRead, TextStyle::caption, box, true);
            read->setObjectName(QStringLiteral("reviewReadNote"));
            m_reviewContent->addWidget(read);
        }
        addReport(m_reviewContent, *page.aiReport,
                  {QStringLiteral("Business understanding"), QStringLiteral("Content gaps"),
                   QStringLiteral("Entity observations"), QStringLiteral("Question & answer simulation")},
                  box);
    }
    refreshTasks(page);
    viewkit::syncVisible(m_pageTextGroup, page.sourceText.has_value());
    viewkit::syncText(m_pageTextLabel, page.sourceText.value_or(QString()));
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
    viewkit::syncText(m_taskCountLabel,
                      QStringLiteral("%1 outstanding • %2 completed").arg(outstanding).arg(completed));

    syncTaskCards(TaskCard::Kind::page, page.items, m_reviewSaved);
}

void PageView::refreshFindings(const PageRecord& page)
{
    viewkit::syncVisible(m_findingsGroup, page.audit.has_value());
    if (!page.audit)
        return;
    m_findingsGroup->setTitle(QStringLiteral("Technical findings (%1)").arg(page.audit->findings.size()));
    const std::optional<Finding::Severity> filter = m_state.selectedSeverity();
    viewkit::syncComboValue(m_severityPicker, filter ? Finding::rawValue(*filter) : QString());

    FindingsSource source{page.audit, filter};
    if (m_shownFindings == source)
        return;
    m_shownFindings = std::move(source);
    const viewkit::QuietRebuild quiet(m_findingsGroup->content());
    QList<const Finding*> listed;
    for (const Finding& finding : page.audit->findings)
        if (!filter || finding.severity == *filter)
            listed.append(&finding);
    viewkit::clearLayout(m_findingList);
    QWidget* box = m_findingsGroup->content();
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
        if (!finding->evidence.isEmpty())
            lines->addWidget(
                viewkit::label(QStringLiteral("Evidence: ") + finding->evidence, TextStyle::caption, entry, true));
        m_findingList->addWidget(entry);
        m_findingList->addWidget(viewkit::divider(Qt::Horizontal, box));
    }
}

void PageView::exportReport(bool pdf)
{
    const std::optional<WebsiteProject> project = m_store.project(m_projectID);
    const std::optional<PageRecord> page = currentPage();
    if (!project || !page)
        return;
    m_exporting = true;
    m_worker.exportUnified(*project, *page, m_store, pdf);
    m_exporting = false;
}

void PageView::setItemStatus(const QUuid& itemID, WorkItem::Status status)
{
    m_store.setPageItemStatus(m_projectID, m_pageID, itemID, status);
}

void PageView::setItemNotes(const QUuid& itemID, const QString& notes)
{
    m_store.setPageItemNotes(m_projectID, m_pageID, itemID, notes);
}

bool PageView::canRun() const
{
    // Without any model to choose, the technical audit and the structured-data detection still run; with
    // models installed, one is chosen first.
    const auto& state = m_worker.readiness();
    return !m_worker.selectedModel().isEmpty() || (state && *state != readiness::State::ready);
}

void PageView::runAnalysis()
{
    const std::optional<PageRecord> page = currentPage();
    if (!page || m_worker.busy() || !canRun())
        return;
    keepFocusNear(m_runButton);
    m_worker.runFullAnalysis(m_store, m_projectID, *page);
}

} // namespace larkspire
