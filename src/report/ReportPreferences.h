#pragma once

#include "report/ClientReport.h"

#include <QString>

namespace larkspire {

// What the report export remembers between runs: the layout chosen last and the consultant's name, kept in the
// application's settings beside the projects folder.
class ReportPreferences
{
public:
    // `settingsFile` empty = the application's QSettings (organisation and application "Larkspire").
    explicit ReportPreferences(QString settingsFile = QString());

    static constexpr const char* layoutKey = "Larkspire.reportLayout";
    static constexpr const char* consultantKey = "Larkspire.reportConsultant";

    // Plain when nothing, or nothing known, is stored.
    ReportLayout layout() const;
    QString consultant() const;
    void remember(ReportLayout layout, const QString& consultant) const;

private:
    QString settingsFile;
};

} // namespace larkspire
