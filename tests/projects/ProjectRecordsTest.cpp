/*
 * Tests the project file format in both directions. The writer must give a fixed byte form and key
 * order, and a full project must come back equal after a round trip. The reader must accept
 * another writer's layout, unknown keys at any depth and nulls for optional fields, yet reject the
 * whole document when any required part is missing, mistyped or broken. The WorkItem helpers are
 * tested too: the text key, the raw status names and their order, and how setStatus keeps
 * completedAt in step with the status.
 */
#include "ProjectFixtures.h"
#include "projects/WebsiteProject.h"
#include "core/JsonReader.h"
#include "core/JsonWriter.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>

using namespace larkspire;

namespace {

// The ids are fixed so that the expected bytes at 469 can spell them out. They are written in
// upper case, and the test at 492 reads lower-case forms of the same ids and expects them to
// compare equal.
const QUuid projectID = QUuid::fromString(QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"));
const QUuid pageID = QUuid::fromString(QStringLiteral("11111111-2222-4333-8444-555555555555"));
const QUuid itemID = QUuid::fromString(QStringLiteral("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"));

// Builds the smallest project: one page and no tasks. Its name holds a slash and non-ASCII
// letters, so the expected bytes show how each is written.
WebsiteProject smallProject()
{
    WebsiteProject project;
    project.id = projectID;
    project.name = QStringLiteral("Café/Ünïcode");
    project.createdAt = Date{1.5};
    PageRecord page;
    page.id = pageID;
    page.url = QStringLiteral("https://example.com/a/b");
    project.pages.append(page);
    return project;
}

} // namespace

TEST(ProjectFile, RoundTripKeepsEveryField)
{
    const WebsiteProject project = test::richProject();
    // This compares the whole project at once; the checks that follow compare single fields so
    // that a failure shows which one differs.
    const WebsiteProject read = WebsiteProject::fromFileData(project.toFileData());
    EXPECT_EQ(read, project);
    // Field by field where equality alone would hide which part went wrong.
    EXPECT_EQ(read.id, project.id);
    EXPECT_EQ(read.createdAt, project.createdAt);
    EXPECT_EQ(read.pages[0].items.last().text, project.pages[0].items.last().text);
    EXPECT_EQ(read.pages[0].items.last().completedAt, project.pages[0].items.last().completedAt);
    EXPECT_EQ(read.pages[0].items.last().lastSeen.secondsSinceReference, -5.5);
    EXPECT_EQ(read.combinedReview->pageIDs, project.combinedReview->pageIDs);
    EXPECT_EQ(read.pages[1], project.pages[1]);
    // Writing the value that was read must give the same bytes as the first write, so a project
    // that is read and saved again comes out unchanged.
    EXPECT_EQ(read.toFileData(), project.toFileData());

    // A default project with a null name still round-trips, and an absent combined review comes
    // back absent, not as an empty one.
    WebsiteProject empty;
    empty.name = QString();
    const WebsiteProject emptyRead = WebsiteProject::fromFileData(empty.toFileData());
    EXPECT_EQ(emptyRead, empty);
    EXPECT_FALSE(emptyRead.combinedReview);
}

TEST(ProjectFile, WriterForm)
{
    WebsiteProject project = smallProject();
    WorkItem open;
    open.id = itemID;
    open.text = QStringLiteral("Add “FAQ”");
    open.lastSeen = Date{2};
    project.pages[0].items.append(open);
    // The copy keeps the same id, so the file holds two tasks with one id, and the writer puts
    // both into the file as they are.
    WorkItem done = open;
    done.status = WorkItem::Status::completed;
    done.completedAt = Date{3.25};
    done.isCurrent = false;
    project.pages[0].items.append(done);

    // The form expected here: slashes escaped as \/, non-ASCII written raw, whole-number dates
    // written with .0 (2.0), empty notes written as "", and completedAt written only when it is
    // set. Task keys come in the order id, text, status, notes, completedAt, lastSeen, isCurrent.
    const QByteArray expected = QByteArray(
        R"({"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","name":"Café\/Ünïcode","pages":[)"
        R"({"id":"11111111-2222-4333-8444-555555555555","url":"https:\/\/example.com\/a\/b","items":[)"
        R"({"id":"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE","text":"Add “FAQ”","status":"To Do","notes":"","lastSeen":2.0,"isCurrent":true},)"
        R"({"id":"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE","text":"Add “FAQ”","status":"Completed","notes":"","completedAt":3.25,"lastSeen":2.0,"isCurrent":false})"
        R"(]}],"createdAt":1.5})");
    EXPECT_EQ(project.toFileData(), expected);

    // Every optional field present: keys in the documented order.
    const Json page = json::parse(test::richProject().toFileData())["pages"][0];
    std::vector<std::string> keys;
    for (auto it = page.begin(); it != page.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"id", "url", "audit", "aiReport", "analysedAt", "analysedWith", "sourceText",
                                        "schemaReview", "items"}));
    const Json combined = json::parse(test::richProject().toFileData())["combinedReview"];
    keys.clear();
    for (auto it = combined.begin(); it != combined.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"report", "pageIDs", "pageURLs", "analysedAt", "model", "items"}));
}

TEST(ProjectFile, ReadsOtherWritersForm)
{
    // Keys in another order, slashes unescaped, white space, lower-case UUIDs, unknown keys,
    // explicit nulls for optional fields and escaped non-ASCII.
    const QByteArray foreign = R"(
    {
      "createdAt" : 10,
      "extra" : {"anything": [1, 2]},
      "combinedReview" : null,
      "pages" : [
        { "items" : [ { "isCurrent" : false, "lastSeen" : 4.5, "notes" : "n", "status" : "In Progress",
                        "text" : "Do it", "id" : "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee", "completedAt" : null } ],
          "url" : "https://example.com/x/y", "audit" : null, "sourceText" : null,
          "id" : "11111111-2222-4333-8444-555555555555" }
      ],
      "name" : "Caf\u00e9",
      "id" : "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"
    })";
    const WebsiteProject project = WebsiteProject::fromFileData(foreign);
    EXPECT_EQ(project.id, projectID);
    EXPECT_EQ(project.name, QStringLiteral("Café"));
    EXPECT_EQ(project.createdAt, Date{10});
    EXPECT_FALSE(project.combinedReview);
    ASSERT_EQ(project.pages.size(), 1);
    EXPECT_EQ(project.pages[0].url, QStringLiteral("https://example.com/x/y"));
    EXPECT_FALSE(project.pages[0].audit);
    EXPECT_FALSE(project.pages[0].sourceText);
    ASSERT_EQ(project.pages[0].items.size(), 1);
    const WorkItem& item = project.pages[0].items[0];
    EXPECT_EQ(item.id, itemID);
    EXPECT_EQ(item.status, WorkItem::Status::progress);
    EXPECT_FALSE(item.isCurrent);
    EXPECT_EQ(item.lastSeen, Date{4.5});
    EXPECT_FALSE(item.completedAt);
}

// Unknown keys are ignored however deep their values nest; the known fields still read whole,
// and a document that is not JSON is still refused.
TEST(ProjectFile, UnknownValuesAreSkippedAtAnyDepth)
{
    const WebsiteProject project = test::richProject();
    const QByteArray file = project.toFileData();
    // A depth of 200000 nested brackets is far beyond the 600 case. Reading must still skip the
    // unknown value and give a project equal to the original.
    for (int depth : {600, 200'000}) {
        const QByteArray deep = QByteArray(depth, '[') + QByteArray(depth, ']');
        QByteArray withUnknown = file;
        // Inserting at offset 1, just after the opening brace, makes "future" the first key of the
        // top-level object.
        withUnknown.insert(1, "\"future\":" + deep + ",");
        // Also inside a page, next to known fields.
        withUnknown.replace("\"items\":[", "\"later\":{\"x\":" + deep + "},\"items\":[");
        EXPECT_EQ(WebsiteProject::fromFileData(withUnknown), project) << depth;
        // Dropping the last two bytes leaves the document unclosed, and the reader must still
        // raise DecodingError, not some other failure, at either depth.
        EXPECT_THROW(WebsiteProject::fromFileData(withUnknown.chopped(2)), DecodingError) << depth;
    }
}

TEST(ProjectFile, StrictReadingRejectsTheWholeDocument)
{
    const WebsiteProject rich = test::richProject();
    const Json good = json::parse(rich.toFileData());
    // The unchanged document must read without error, so each failure below comes from its own
    // single change.
    ASSERT_NO_THROW(WebsiteProject::fromJson(good));

    // Each case breaks one thing on a fresh copy: a required key removed or set to null, a wrong
    // type, an id that is not a UUID, an unknown or wrongly cased status, a broken embedded
    // record, or the wrong shape. Any one of these must reject the whole document.
    const std::vector<std::pair<const char*, std::function<void(Json&)>>> cases = {
        {"task without isCurrent", [](Json& d) { d["pages"][0]["items"][0].erase("isCurrent"); }},
        {"task without notes", [](Json& d) { d["pages"][0]["items"][0].erase("notes"); }},
        {"task without lastSeen", [](Json& d) { d["pages"][0]["items"][0].erase("lastSeen"); }},
        {"lower-case status", [](Json& d) { d["pages"][0]["items"][0]["status"] = "In progress"; }},
        {"unknown status", [](Json& d) { d["pages"][0]["items"][0]["status"] = "Done"; }},
        {"page without items", [](Json& d) { d["pages"][1].erase("items"); }},
        {"project without pages", [](Json& d) { d.erase("pages"); }},
        {"project without createdAt", [](Json& d) { d.erase("createdAt"); }},
        {"null required key", [](Json& d) { d["name"] = nullptr; }},
        {"id that is not a UUID", [](Json& d) { d["pages"][1]["id"] = "page-1"; }},
        {"page id in pageIDs that is not a UUID", [](Json& d) { d["combinedReview"]["pageIDs"][0] = "x"; }},
        {"combined review without pageURLs", [](Json& d) { d["combinedReview"].erase("pageURLs"); }},
        {"date as text", [](Json& d) { d["createdAt"] = "2024-01-01"; }},
        {"isCurrent as number", [](Json& d) { d["pages"][0]["items"][0]["isCurrent"] = 1; }},
        {"optional text of the wrong type", [](Json& d) { d["pages"][0]["sourceText"] = 5; }},
        {"broken embedded audit", [](Json& d) { d["pages"][0]["audit"].erase("date"); }},
        {"broken embedded report", [](Json& d) { d["pages"][0]["aiReport"].erase("recommendations"); }},
        {"broken embedded schema review", [](Json& d) { d["pages"][0]["schemaReview"].erase("claims"); }},
        {"page that is not an object", [](Json& d) { d["pages"][1] = "page"; }},
        {"document that is a list", [](Json& d) { d = Json::array({d}); }},
    };
    for (const auto& [name, mutate] : cases) {
        Json doc = good;
        mutate(doc);
        // The changed document is written again as compact JSON, so the reader sees valid JSON
        // that breaks only the project's own rules.
        const std::string text = json::writeCompact(doc);
        EXPECT_THROW(WebsiteProject::fromFileData(QByteArray(text.data(), qsizetype(text.size()))), DecodingError)
            << name;
    }

    const QByteArray data = rich.toFileData();
    // These bytes are not valid input at all: a truncated document, a trailing byte, empty input,
    // a bare null, a document with stray leading bytes, and raw bytes spliced in at offset 40.
    for (const QByteArray& bad : {data.left(data.size() - 1), data + "x", QByteArray(), QByteArray("null"),
                                  QByteArray("\xFF\xFE{}"), data.left(40) + "\xC3\x28" + data.mid(40)})
        EXPECT_THROW(WebsiteProject::fromFileData(bad), DecodingError) << bad.left(60).toStdString();
}

TEST(WorkItem, KeyFor)
{
    // Traced through the cases, keyFor lower-cases the text, turns each run of characters that are
    // not letters or digits into one space, and trims the ends. For example, "  Improve   the H1
    // (title)!! " becomes "improve the h1 title", and text of punctuation only becomes empty.
    // Digits in any script, combining marks, and letters outside the Basic Multilingual Plane are
    // kept. Emoji, tabs, zero-width spaces and control characters count as separators.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("Add FAQ schema to the Services page."), QStringLiteral("add faq schema to the services page")},
        {QStringLiteral("add faq-schema to the services page"), QStringLiteral("add faq schema to the services page")},
        {QStringLiteral("  Improve   the H1 (title)!! "), QStringLiteral("improve the h1 title")},
        {QStringLiteral("Don't"), QStringLiteral("don t")},
        {QStringLiteral("!!!"), QString()},
        {QString(), QString()},
        {QStringLiteral("Ünïcode ÄÖÜ straße"), QStringLiteral("ünïcode äöü straße")},
        {QStringLiteral("ΣΟΦΙΑ and 東京タワー"), QStringLiteral("σοφια and 東京タワー")},
        {QStringLiteral("Use 😀emoji😀 as\tseparators\u200B\u0007here"), QStringLiteral("use emoji as separators here")},
        {QStringLiteral("Price ½ and ٣ and Ⅻ"), QStringLiteral("price ½ and ٣ and ⅻ")},
        // Letters outside the Basic Multilingual Plane are letters, not separators.
        {QStringLiteral("𝐀𝐁 𐐀x"), QStringLiteral("𝐀𝐁 𐐨x")},
        // A combining accent stays with its letter.
        {QStringLiteral("Cafe\u0301 menu"), QStringLiteral("cafe\u0301 menu")},
        {QStringLiteral("हिन्दी पाठ"), QStringLiteral("हिन्दी पाठ")},
        {QStringLiteral("İstanbul"), QStringLiteral("i\u0307stanbul")},
    };
    for (const auto& [text, key] : cases)
        EXPECT_EQ(WorkItem::keyFor(text), key) << text.toStdString();
    WorkItem item;
    item.text = QStringLiteral("Fix: the  Title");
    // key() gives the same result as keyFor applied to the task's own text.
    EXPECT_EQ(item.key(), QStringLiteral("fix the title"));
}

TEST(WorkItem, StatusRawValuesAndOrder)
{
    using S = WorkItem::Status;
    // allStatuses has a fixed order. Each raw name must map back to its own status, so the names
    // and the order have to stay in step with what files already hold.
    EXPECT_EQ(WorkItem::allStatuses(), (QList<S>{S::todo, S::progress, S::completed, S::dismissed}));
    QStringList raw;
    for (S s : WorkItem::allStatuses()) {
        raw << WorkItem::rawValue(s);
        EXPECT_EQ(WorkItem::statusFromRaw(WorkItem::rawValue(s)), s);
    }
    EXPECT_EQ(raw, (QStringList{"To Do", "In Progress", "Completed", "Dismissed"}));
    // The lookup is exact: a different case or a trailing space gives no status.
    for (const char* bad : {"to do", "In progress", "completed", "Dismissed ", ""})
        EXPECT_FALSE(WorkItem::statusFromRaw(QString::fromUtf8(bad))) << bad;
}

TEST(WorkItem, CompletionDateFollowsTheStatus)
{
    WorkItem item;
    // Completing sets completedAt to the date given.
    item.setStatus(WorkItem::Status::completed, Date{10});
    EXPECT_EQ(item.completedAt, Date{10});
    // A second completion keeps the first date, so 20 is ignored and completedAt stays 10.
    item.setStatus(WorkItem::Status::completed, Date{20});
    EXPECT_EQ(item.completedAt, Date{10});
    // Leaving the completed status clears completedAt, and completing again takes the new date,
    // 40.
    item.setStatus(WorkItem::Status::progress, Date{30});
    EXPECT_FALSE(item.completedAt);
    item.setStatus(WorkItem::Status::completed, Date{40});
    EXPECT_EQ(item.completedAt, Date{40});
    // Dismissing also clears completedAt, so only a completed task carries a completion date.
    item.setStatus(WorkItem::Status::dismissed, Date{50});
    EXPECT_EQ(item.status, WorkItem::Status::dismissed);
    EXPECT_FALSE(item.completedAt);
}
