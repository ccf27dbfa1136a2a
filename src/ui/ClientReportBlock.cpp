/*
 * Builds the client report block: a wrapping row with the PDF and Markdown export buttons, an
 * error line, a line of check statuses and a fixed note on what exports contain. Both buttons feed
 * one signal, exportRequested, whose flag tells the receiver which format was asked for.
 * showChecks and showExportError each rewrite one label from what they are given.
 */
#include "ui/ClientReportBlock.h"

#include "projects/PageRecord.h"
#include "ui/FlowLayout.h"
#include "ui/ViewKit.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace larkspire {

using appearance::TextStyle;

namespace {

// Turns whether the page holds a check's result into the word that the status line shows.
QString performed(bool done)
{
    return done ? QStringLiteral("Completed") : QStringLiteral("Not performed");
}

} // namespace

ClientReportBlock::ClientReportBlock(QWidget* parent)
    : TitledBlock(QStringLiteral("Client report — all checks in one document"), 10, parent)
{
    auto* exportRow = new FlowLayout(8);
    m_pdfButton = new QPushButton(QStringLiteral("Export Client Report PDF…"), this);
    m_markdownButton = new QPushButton(QStringLiteral("Export Markdown…"), this);
    exportRow->addWidget(m_pdfButton);
    exportRow->addWidget(m_markdownButton);
    column()->addLayout(exportRow);
    m_errorLabel = viewkit::errorLabel(QStringLiteral("exportError"), this);
    column()->addWidget(m_errorLabel);
    m_checkStatusLabel = viewkit::secondaryLabel(QString(), TextStyle::caption, this);
    m_checkStatusLabel->setObjectName(QStringLiteral("checkStatus"));
    column()->addWidget(m_checkStatusLabel);
    column()->addWidget(viewkit::secondaryLabel(QStringLiteral("Exports include completed findings and explicitly mark "
                                                               "checks not performed. Private notes and task statuses "
                                                               "are excluded."),
                                                TextStyle::caption, this));
    // true asks for the PDF export and false for Markdown.
    connect(m_pdfButton, &QPushButton::clicked, this, [this] { emit exportRequested(true); });
    connect(m_markdownButton, &QPushButton::clicked, this, [this] { emit exportRequested(false); });
}

void ClientReportBlock::showChecks(const PageRecord& page)
{
    // A check counts as completed when the page holds its result. A page with an audit and a
    // schema review but no AI report reads "Technical: Completed • AI content: Not performed •
    // Schema: Completed".
    viewkit::syncText(m_checkStatusLabel,
                      QStringLiteral("Technical: ") + performed(page.audit.has_value())
                          + QStringLiteral(" • AI content: ") + performed(page.aiReport.has_value())
                          + QStringLiteral(" • Schema: ") + performed(page.schemaReview.has_value()));
}

void ClientReportBlock::showExportError(const std::optional<QString>& error)
{
    // An empty optional hides the error line, and a text shows it.
    viewkit::syncMessage(m_errorLabel, error);
}

} // namespace larkspire
