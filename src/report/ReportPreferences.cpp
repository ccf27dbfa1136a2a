/*
 * Reads and stores the remembered report layout and consultant name through QSettings. Each call
 * opens a fresh settings object, so the class holds no state besides the settings file path.
 */
#include "report/ReportPreferences.h"

#include <QSettings>

#include <memory>

namespace larkspire {

namespace {

std::unique_ptr<QSettings> openSettings(const QString& file)
{
    if (file.isEmpty())
        return std::make_unique<QSettings>(QStringLiteral("Larkspire"), QStringLiteral("Larkspire"));
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

} // namespace

ReportPreferences::ReportPreferences(QString settingsFile)
    : settingsFile(std::move(settingsFile))
{ }

ReportLayout ReportPreferences::layout() const
{
    const QString stored = openSettings(settingsFile)->value(QString::fromLatin1(layoutKey)).toString();
    return layoutFromName(stored).value_or(ReportLayout::plain);
}

QString ReportPreferences::consultant() const
{
    return openSettings(settingsFile)->value(QString::fromLatin1(consultantKey)).toString();
}

void ReportPreferences::remember(ReportLayout layout, const QString& consultant) const
{
    const auto settings = openSettings(settingsFile);
    // The layout is stored under the name from layoutName, which is what layoutFromName parses
    // back in layout(). Both values reach storage when the QSettings object is destroyed at the
    // end of the call.
    settings->setValue(QString::fromLatin1(layoutKey), layoutName(layout));
    settings->setValue(QString::fromLatin1(consultantKey), consultant);
}

} // namespace larkspire
