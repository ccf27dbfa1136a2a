/*
 * Defines the status names of a work item, the matching key, status changes, the JSON form, and
 * the merging of a new review's recommendations into the task list. One name table gives the raw
 * value of each status for display, storage and parsing alike. keyFor reduces text to space-joined
 * lower-case words. mergeRecommendations uses this key to match each recommendation to the first
 * task with the same key, refreshing that task, or else appends a new task. fromJson rejects any
 * unknown status string, so renaming an entry in the table makes files written earlier fail to
 * decode.
 */
#include "projects/WorkItem.h"

#include "core/EnumNames.h"

#include <QChar>
#include <QHash>
#include <QSet>

#include <nlohmann/json.hpp>

namespace larkspire {

using Status = WorkItem::Status;
// These exact, case-sensitive strings are written to project files and matched when they are read
// back.
constexpr auto statusNames = enumNames<Status>({{Status::todo, u"To Do"},
                                                {Status::progress, u"In Progress"},
                                                {Status::completed, u"Completed"},
                                                {Status::dismissed, u"Dismissed"}});

QString WorkItem::rawValue(Status status)
{
    return statusNames.rawValue(status);
}

std::optional<WorkItem::Status> WorkItem::statusFromRaw(QStringView raw)
{
    return statusNames.fromRaw(raw);
}

const QList<WorkItem::Status>& WorkItem::allStatuses()
{
    // Built once on the first call and returned by reference, so every caller shares one list.
    static const QList<Status> all = statusNames.all();
    return all;
}

namespace {
// Covers the three Unicode mark categories; keyFor counts a mark as part of a word only when it
// follows a word character.
bool isMark(char32_t c)
{
    const auto category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
        || category == QChar::Mark_Enclosing;
}
} // namespace

QString WorkItem::keyFor(const QString& text)
{
    // Combining marks stay with the letter they follow, so decomposed accents and scripts
    // whose vowel signs are marks (Devanagari, Thai) are not torn into fragments.
    const QString lower = text.toLower();
    QString key;
    key.reserve(lower.size());
    bool inWord = false;
    bool pendingSpace = false;
    for (qsizetype i = 0; i < lower.size();) {
        char32_t c = lower.at(i).unicode();
        qsizetype width = 1;
        // A surrogate pair is read as one code point so that letters outside the Basic
        // Multilingual Plane are classified correctly. A lone surrogate is neither a letter nor a
        // number, so it separates words.
        if (QChar::isHighSurrogate(c) && i + 1 < lower.size() && lower.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(lower.at(i), lower.at(i + 1));
            width = 2;
        }
        // A mark at the start of the text or after a separator is dropped, because inWord is false
        // there.
        const bool wordCharacter = QChar::isLetterOrNumber(c) || (inWord && isMark(c));
        if (wordCharacter) {
            // A space is added only before the next word, so leading and trailing separators
            // vanish and runs of separators collapse. For example, "  Fix the H1-tag! " gives "fix
            // the h1 tag".
            if (pendingSpace)
                key += u' ';
            pendingSpace = false;
            // Copies the one or two UTF-16 units from lower rather than re-encoding the decoded
            // code point.
            key.append(lower.constData() + i, width);
            inWord = true;
        } else {
            if (inWord)
                pendingSpace = true;
            inWord = false;
        }
        i += width;
    }
    return key;
}

void WorkItem::setStatus(Status newStatus, Date now)
{
    status = newStatus;
    // Completing again keeps the first completion time; any other status clears it, so completedAt
    // exists only while the item is completed.
    if (newStatus == Status::completed) {
        if (!completedAt)
            completedAt = now;
    } else {
        completedAt.reset();
    }
}

Json WorkItem::toJson() const
{
    Json object = Json::object();
    object["id"] = json::fromUuid(id);
    object["text"] = json::fromString(text);
    object["status"] = json::fromString(rawValue(status));
    object["notes"] = json::fromString(notes);
    if (completedAt)
        object["completedAt"] = json::fromDate(*completedAt);
    object["lastSeen"] = json::fromDate(lastSeen);
    object["isCurrent"] = isCurrent;
    return object;
}

WorkItem WorkItem::fromJson(const Json& object)
{
    json::requireObject(object, "items");
    WorkItem item;
    item.id = json::requireUuid(object, "id");
    item.text = json::requireString(object, "text");
    const QString raw = json::requireString(object, "status");
    const auto status = statusFromRaw(raw);
    if (!status)
        throw DecodingError::corrupted(
            QStringLiteral("Cannot initialize Status from invalid String value %1").arg(raw));
    item.status = *status;
    item.notes = json::requireString(object, "notes");
    item.completedAt = json::optionalDate(object, "completedAt");
    item.lastSeen = json::requireDate(object, "lastSeen");
    item.isCurrent = json::requireBool(object, "isCurrent");
    return item;
}

void mergeRecommendations(QList<WorkItem>& items, const QStringList& recommendations, Date now)
{
    QStringList keys;
    keys.reserve(recommendations.size());
    for (const auto& text : recommendations)
        keys.append(WorkItem::keyFor(text));
    // The set of keys in this review, used to mark each existing task current or not before any
    // matching.
    const QSet<QString> current(keys.begin(), keys.end());

    QHash<QString, qsizetype> firstWithKey;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString key = items[i].key();
        items[i].isCurrent = current.contains(key);
        // When several tasks share a key, only the first in list order is refreshed by a matching
        // recommendation; later duplicates still take isCurrent from the set.
        if (!firstWithKey.contains(key))
            firstWithKey.insert(key, i);
    }
    for (qsizetype r = 0; r < recommendations.size(); ++r) {
        const auto it = firstWithKey.constFind(keys[r]);
        if (it != firstWithKey.constEnd()) {
            // A matched task keeps its text, status and notes; only lastSeen and isCurrent change.
            items[*it].lastSeen = now;
            items[*it].isCurrent = true;
            continue;
        }
        WorkItem item;
        item.text = recommendations[r];
        item.lastSeen = now;
        // Recording the new task's index makes a repeated key later in the same review refresh
        // that task instead of adding another. For example, "Add alt text" followed by "add ALT
        // text." yields one new task with the first text.
        firstWithKey.insert(keys[r], items.size());
        items.append(std::move(item));
    }
}

} // namespace larkspire
