#pragma once

#include "projects/PageRecord.h"
#include "report/ReportDocument.h"

#include <QDateTime>
#include <QString>

namespace larkspire {

// Which form a client report takes: `plain` is the Markdown text printed line by line (UnifiedClientReport);
// `client` is the same record set for a reader outside the agency (ClientReport).
enum class ReportLayout { plain, client };

// "plain" or "client", as the command line and the settings spell them.
QString layoutName(ReportLayout layout);
std::optional<ReportLayout> layoutFromName(QStringView name);

// The client-ready report of one page: a first page with the client, the page, the date of each
// check, the consultant and a summary of the problems and the first recommendations, then the
// three checks (and the extended checks when asked), problems before passed checks. It says
// nothing the plain report does not: everything comes from the page's record as saved.
struct ClientReport
{
    QString projectName;
    PageRecord page;
    QString consultant; // the consultant's or agency's name; empty leaves the line out
    bool includeExtendedChecks = false;

    // How many problems the summary lists before it points to the sections for the rest.
    static constexpr qsizetype summaryProblemLimit = 12;
    // How many recommendations the summary lists.
    static constexpr qsizetype summaryRecommendationLimit = 5;

    ReportDocument document() const { return document(QDateTime::currentDateTime()); }
    ReportDocument document(const QDateTime& generatedAt) const;

    QString markdown() const { return document().markdown(); }

    // Writes the document as an A4 PDF whose only document information is its title, the page
    // address; throws FileError when the file cannot be written. Needs a QGuiApplication.
    void savePDF(const QString& filePath) const;
};

} // namespace larkspire
