#pragma once

#include "core/Json.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace larkspire {

// One finding of a structured-data check (detection or AI comparison).
struct SchemaFinding
{
    enum class Level { mismatch, unverified, opportunity, technical };

    QUuid id = QUuid::createUuid(); // not stored: new on every creation and decoding
    Level level = Level::unverified;
    QString title;
    QString detail;
    QString evidence;

    static QString rawValue(Level level);
    static const QList<Level>& allLevels();

    Json toJson() const; // "level", "title", "detail", "evidence"; no identity
    // Lenient: "level" must be a string (matched in any letter case, other words give
    // unverified); missing or non-string texts take their defaults.
    static SchemaFinding fromJson(const Json& object);

    // Equal in content; the identity is not compared.
    bool sameContent(const SchemaFinding& other) const
    {
        return level == other.level && title == other.title && detail == other.detail && evidence == other.evidence;
    }
    bool operator==(const SchemaFinding&) const = default;
};

} // namespace larkspire
