#pragma once

#include "projects/PageRecord.h"

#include <QDateTime>
#include <QString>

namespace larkspire {

// The client report of one page: the technical audit, the AI content review and the
// structured-data check as saved in the page's record, in one Markdown text. Nothing is fetched.
struct UnifiedClientReport
{
    QString projectName;
    PageRecord page;
    // Off, the report is exactly the three sections; on, the page's extended checks follow them.
    bool includeExtendedChecks = false;

    // The whole report, stamped with the current time.
    QString markdown() const;
    // The same, stamped with `generatedAt`.
    QString markdown(const QDateTime& generatedAt) const;

    // The lines of markdown(generatedAt) as they are printed: each piece of outside text in a bidirectional
    // isolate of its own (text::isolated), so an override ends with its field. Text without right-to-left
    // letters or directional marks is the same as in the Markdown.
    QString printText(const QDateTime& generatedAt) const;

    // Writes printText() as an A4 PDF; throws FileError when the file cannot be written.
    // Needs a QGuiApplication.
    void savePDF(const QString& filePath) const;

    // "Not performed", "Completed — no issues/recommendations recorded" or "Completed — N finding(s)".
    static QString status(bool performed, qsizetype count);

    // Long date with short time in the user's locale and time zone.
    static QString formatDate(const QDateTime& dateTime);
    static QString formatDate(Date date) { return formatDate(date.toDateTime()); }

private:
    QString compose(const QDateTime& generatedAt, QString (*field)(const QString&)) const;
};

} // namespace larkspire
