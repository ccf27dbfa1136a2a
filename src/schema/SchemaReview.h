#pragma once

#include "core/Json.h"
#include "schema/SchemaFinding.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace larkspire {

// One structured-data check of one page.
struct SchemaReview
{
    Date checkedAt = Date::now();
    int jsonLDBlocks = 0;
    int microdataCount = 0;
    int rdfaCount = 0;
    QStringList types; // distinct, sorted ascending by code point
    QString claims; // one per line, at most 14,000 characters
    QString pageText; // at most 18,000 characters
    QList<SchemaFinding> findings;
    std::optional<QString> comparedWithModel;
    // How much of a visible text too long for the model it compared ("The model read the first 5,300
    // of 18,000 characters of this page."); absent when nothing was cut, and in older files.
    std::optional<QString> modelRead;

    Json toJson() const; // leaves "comparedWithModel" and "modelRead" out when absent
    static SchemaReview fromJson(const Json& object);

    // Equal in content; finding identities are not compared (they are not stored).
    bool sameContent(const SchemaReview& other) const;
};

} // namespace larkspire
