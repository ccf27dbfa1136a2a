#pragma once

#include "core/Json.h"
#include "projects/CombinedReview.h"
#include "projects/PageRecord.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace larkspire {

// One client website: the unit of work, stored as "project.json" in its own folder.
struct WebsiteProject
{
    QUuid id = QUuid::createUuid(); // never changes; the project's folder is recognised by it
    QString name;
    QList<PageRecord> pages; // in the order they were added
    Date createdAt = Date::now();
    std::optional<CombinedReview> combinedReview;

    Json toJson() const;
    // Strict: a missing required key, a wrong type, an unknown status or a bad id anywhere
    // fails the whole project with DecodingError; explicit null reads as absent.
    static WebsiteProject fromJson(const Json& object);

    // The project file: compact UTF-8 JSON, "/" escaped as "\/", non-ASCII unescaped.
    QByteArray toFileData() const;
    // Reads a whole project file, in our form or any other valid JSON encoding of it.
    static WebsiteProject fromFileData(const QByteArray& data);

    const PageRecord* page(const QUuid& pageID) const;
    PageRecord* page(const QUuid& pageID);

    bool operator==(const WebsiteProject&) const = default;
};

} // namespace larkspire
