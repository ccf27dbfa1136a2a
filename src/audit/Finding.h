#pragma once

#include "core/Json.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace larkspire {

// One observation of a technical page audit.
struct Finding
{
    enum class Severity { critical, warning, info, passed };

    QUuid id = QUuid::createUuid();
    Severity severity = Severity::info;
    QString title;
    QString detail;
    QString recommendation;
    QString evidence;

    // The raw value is both the display text and the stored form.
    static QString rawValue(Severity severity);
    static std::optional<Severity> severityFromRaw(QStringView raw); // exact, case-sensitive
    static const QList<Severity>& allSeverities(); // critical, warning, info, passed

    Json toJson() const;
    static Finding fromJson(const Json& object); // strict: every key required, id kept as stored

    bool operator==(const Finding&) const = default;
};

} // namespace larkspire
