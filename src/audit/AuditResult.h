#pragma once

#include "audit/Finding.h"
#include "core/Json.h"

#include <QList>
#include <QString>

namespace larkspire {

// The result of one technical page audit.
struct AuditResult
{
    QString url; // the final URL after redirects, absolute
    Date date;
    QList<Finding> findings; // in the order the checks produced them

    Json toJson() const;
    static AuditResult fromJson(const Json& object);

    bool operator==(const AuditResult&) const = default;
};

} // namespace larkspire
