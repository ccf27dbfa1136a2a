/*
 * Exercises the project store and its helpers through gtest: turning names into folder names,
 * picking a free folder, remembering the chosen folder as a bookmark in a settings.ini under the
 * fixture's temp path, and opening a folder of per-project subfolders that each hold a
 * project.json and a Reports folder. StoreTest tests share the fixture's root() as the projects
 * folder and a chooser whose answer the test sets before chooseFolder. Later tests change projects
 * through the store and check what each save leaves on disk, including after files are deleted,
 * renamed, edited or blocked from outside between saves. The free functions at the top build small
 * or rich projects and write them in the writer's form or an altered one. Most checks read files
 * back and compare them byte for byte with toFileData, so the writer's exact output is itself
 * under test.
 */
#include "ProjectFixtures.h"
#include "StoreFixture.h"
#include "projects/FolderNames.h"
#include "core/JsonReader.h"
#include "core/JsonWriter.h"

#include <QSettings>
#include <QSignalSpy>

#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>

using namespace larkspire;
using larkspire::test::StoreTest;

namespace {

// Builds the smallest project a test needs: the given name and one page at the given address.
// Other fields keep WebsiteProject's defaults, so two calls give two different projects, while
// reusing one value (as the "z copy" case does) gives two files with the same id.
WebsiteProject projectNamed(const QString& name, const QString& url = QStringLiteral("https://example.com/"))
{
    WebsiteProject project;
    project.name = name;
    PageRecord page;
    page.url = url;
    project.pages.append(page);
    return project;
}

// Takes the list by value so a braced list can be passed straight in and its sorted copy compared
// with folders(), for names whose sort position is not obvious, such as a lowercase id text.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Keeps the store's order, so comparing the result with a literal list also checks how the store
// sorts or appends projects.
QStringList names(const QList<WebsiteProject>& projects)
{
    QStringList result;
    for (const auto& p : projects)
        result << p.name;
    return result;
}

// A project written to a file, in its file form or with what `form` makes of that.
WebsiteProject writtenProject(const QString& file, const QString& name,
                              const std::function<QByteArray(QByteArray)>& form = {})
{
    // A rich project has pages and items, so a copy held without content differs visibly from the
    // file.
    const WebsiteProject project = test::richProject(name);
    const QByteArray data = project.toFileData();
    // Creates the project's folder first, since opening the file for writing does not create
    // missing parent folders.
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    // When given, form alters the bytes, for example by adding a leading space, so the file no
    // longer holds the writer's exact form. EXPECT is used rather than ASSERT because gtest's
    // ASSERT macros can only be used in functions returning void.
    EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(form ? form(data) : data) >= 0) << file.toStdString();
    return project;
}

} // namespace

// --- Folder names ---------------------------------------------------------------------------------

TEST(ProjectFolderNames, SafeFolderName)
{
    // Input and expected folder name. Separators and control or invisible characters become '-';
    // leading dots go, and trailing dots and spaces, no-break and ideographic spaces included, are
    // trimmed; a name left empty becomes "Untitled Project"; the length is cut to 90 characters
    // after trimming, with no second trim: 89 'a' plus " .b" keeps 89 'a' and the space. Cutting
    // counts whole characters with their combining marks: 88 'a', an 'e' with two marks, then "bc"
    // keeps the 'e' and its marks and the 'b', 92 UTF-16 units.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("a/b:c\\d"), QStringLiteral("a-b-c-d")},
        {QStringLiteral("  ...  "), QStringLiteral("Untitled Project")},
        {QString(), QStringLiteral("Untitled Project")},
        {QStringLiteral("Café"), QStringLiteral("Café")},
        {QStringLiteral("  Acme Ltd.  "), QStringLiteral("Acme Ltd")},
        {QStringLiteral("..hidden"), QStringLiteral("hidden")},
        {QStringLiteral(".."), QStringLiteral("Untitled Project")},
        {QStringLiteral("a\tb\nc\u200Bd\U000E0001e"), QStringLiteral("a-b-c-d-e")},
        {QStringLiteral("\u0007 Name \u0007"), QStringLiteral("- Name -")},
        {QStringLiteral("x\u00A0.\u3000"), QStringLiteral("x")},
        {QString(100, u'a'), QString(90, u'a')},
        {QString(89, u'a') + QStringLiteral(" .b"), QString(89, u'a') + u' '},
        {QString(88, u'a') + QStringLiteral("e\u0301\u0301bc"), QString(88, u'a') + QStringLiteral("e\u0301\u0301b")},
    };
    // Streaming the input into the failure message names the case that failed.
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(safeFolderName(name), expected) << name.toStdString();

    // Ninety characters of many code points each are cut further so the name fits a file name.
    const QString heavy = QStringLiteral("e\u0301\u0302\u0303\u0304").repeated(90);
    // Each repeat is one letter with four combining marks: 5 UTF-16 units and 9 UTF-8 bytes, so 90
    // of them take 810 bytes. At most 22 whole repeats (198 bytes) fit in 200. The prefix check
    // and the size divisible by 5 show the cut falls only between whole repeats.
    const QString safe = safeFolderName(heavy);
    EXPECT_LE(safe.toUtf8().size(), 200);
    EXPECT_TRUE(heavy.startsWith(safe));
    EXPECT_EQ(safe.size() % 5, 0);
}

// availableDirectory returns the first path under the given root that no entry uses, for the safe
// form of the name, adding -2, -3 and so on.
TEST_F(StoreTest, AvailableDirectorySkipsTakenNames)
{
    // Acme and Acme-2 taken, so the next free one is Acme-3.
    QDir().mkpath(root() + QStringLiteral("/Acme"));
    QDir().mkpath(root() + QStringLiteral("/Acme-2"));
    // A plain file takes a name as well as a folder does, so Shop comes back as Shop-2.
    writeFile(root() + QStringLiteral("/Shop"), "a plain file");
    EXPECT_EQ(availableDirectory(QStringLiteral("Acme"), root()), root() + QStringLiteral("/Acme-3"));
    // " Acme: " becomes "Acme-", which is free, so it gets no suffix even though Acme itself is
    // taken.
    EXPECT_EQ(availableDirectory(QStringLiteral(" Acme: "), root()), root() + QStringLiteral("/Acme-"));
    EXPECT_EQ(availableDirectory(QStringLiteral("Shop"), root()), root() + QStringLiteral("/Shop-2"));
    EXPECT_EQ(availableDirectory(QStringLiteral("New"), root()), root() + QStringLiteral("/New"));
    // The third argument is the project's own current folder, which counts as free. "/./Acme"
    // still matches, so paths are compared in cleaned form.
    EXPECT_EQ(availableDirectory(QStringLiteral("Acme"), root(), root() + QStringLiteral("/./Acme")),
              root() + QStringLiteral("/Acme"));
    // Acme-2 is returned because it is the caller's own folder, even though Acme-3 would be the
    // first free name for anyone else.
    EXPECT_EQ(availableDirectory(QStringLiteral("Acme"), root(), root() + QStringLiteral("/Acme-2")),
              root() + QStringLiteral("/Acme-2"));
}

// --- Remembered folder and start ---------------------------------------------------------------

TEST_F(StoreTest, StartWithoutBookmarkHasNoFolder)
{
    // With no bookmark saved, starting gives no folder, no projects and no message.
    const auto store = startStore();
    EXPECT_FALSE(store->folderPath());
    EXPECT_TRUE(store->projects().isEmpty());
    EXPECT_FALSE(store->storageError());
}

TEST_F(StoreTest, ChosenFolderIsCreatedRememberedAndReopened)
{
    // Two levels that do not exist yet; choosing the folder must create both (checked below with
    // isDir).
    const QString folder = root() + QStringLiteral("/nested/deeper");
    {
        auto store = std::make_unique<ProjectStore>(environment());
        // A nullopt answer is a cancelled choice: the chooser is still asked once, and the store
        // keeps no folder.
        chooser->answer = std::nullopt;
        store->chooseFolder();
        EXPECT_EQ(chooser->asked, 1);
        EXPECT_FALSE(store->folderPath());
        EXPECT_EQ(chooser->lastPrompt, QStringLiteral("Use for SEO projects"));
        EXPECT_EQ(
            chooser->lastMessage,
            QStringLiteral("Choose a folder for your Larkspire projects. Existing v0.3 projects will be copied into "
                           "it if they are not already present."));

        // The spy is attached after the cancelled choice, so its count of 1 comes from the
        // accepted one alone.
        QSignalSpy folderSpy(store.get(), &ProjectStore::folderURLChanged);
        chooser->answer = folder;
        store->chooseFolder();
        EXPECT_EQ(store->folderPath(), folder);
        EXPECT_EQ(store->folderURL(), QUrl::fromLocalFile(folder));
        EXPECT_EQ(folderSpy.count(), 1);
        EXPECT_TRUE(QFileInfo(folder).isDir());
        // A project is created so the reopened store below can show it came back from the
        // remembered folder; the inner scope destroys this store first.
        ASSERT_TRUE(store->create(QStringLiteral("Acme"), QStringLiteral("acme.example.com")));
    }
    const auto again = startStore();
    EXPECT_EQ(again->folderPath(), folder);
    EXPECT_EQ(names(again->projects()), QStringList{QStringLiteral("Acme")});
    EXPECT_FALSE(again->storageError());
    // The bookmark is saved in the fixture's settings file under bookmarkKey, as non-empty bytes.
    const QSettings settings(temp.path() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
    EXPECT_FALSE(settings.value(QString::fromLatin1(ProjectStore::bookmarkKey)).toByteArray().isEmpty());
}

TEST_F(StoreTest, BrokenBookmarkLeavesNoFolderWithMessage)
{
    const QString key = QString::fromLatin1(ProjectStore::bookmarkKey);
    {
        // The store opens root() in its own scope, which saves a bookmark to it; the folder is
        // then deleted.
        auto store = openStore();
    }
    ASSERT_TRUE(QDir(root()).removeRecursively());
    auto store = startStore();
    EXPECT_FALSE(store->folderPath());
    ASSERT_TRUE(store->storageError());
    EXPECT_TRUE(store->storageError()->startsWith(QStringLiteral("Could not reopen project folder: ")));
    EXPECT_TRUE(store->storageError()->endsWith(QStringLiteral(". Choose it again.")));
    // Reopening must not recreate the folder, so the message stays true and the user picks again.
    EXPECT_FALSE(QFileInfo::exists(root())) << "a vanished folder is not silently made again";

    {
        // The scope ends the QSettings object, which writes the unreadable value to disk before
        // startStore reads it.
        QSettings settings(temp.path() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
        settings.setValue(key, QByteArray("not a bookmark"));
    }
    store = startStore();
    EXPECT_FALSE(store->folderPath());
    EXPECT_TRUE(store->storageError()->startsWith(QStringLiteral("Could not reopen project folder: ")));

    // Choosing a folder again is the way out, and clears the message.
    QSignalSpy errorSpy(store.get(), &ProjectStore::storageErrorChanged);
    // Choosing a usable folder replaces the message with no message, a single storageErrorChanged.
    chooser->answer = root();
    store->chooseFolder();
    EXPECT_FALSE(store->storageError());
    EXPECT_EQ(errorSpy.count(), 1);
}

TEST_F(StoreTest, StaleBookmarkIsRenewed)
{
    // The folder exists, so only the stored form of the path is unusual.
    QDir().mkpath(root());
    const QString key = QString::fromLatin1(ProjectStore::bookmarkKey);
    {
        QSettings settings(temp.path() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
        // A bookmark holding just a "path" key, with a trailing "//". The store still reopens it
        // with the path cleaned to root(), then saves a renewed bookmark that also carries
        // "version".
        settings.setValue(key, QByteArray("{\"path\":\"") + (root() + QStringLiteral("//")).toUtf8() + "\"}");
    }
    const auto store = startStore();
    EXPECT_EQ(store->folderPath(), root());
    EXPECT_FALSE(store->storageError());
    const QSettings settings(temp.path() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
    const Json renewed = json::parse(settings.value(key).toByteArray());
    EXPECT_EQ(json::toQString(renewed["path"].get<std::string>()), root());
    EXPECT_TRUE(renewed.contains("version"));
}

TEST_F(StoreTest, FolderThatCannotBeUsedKeepsThePreviousOne)
{
    auto store = openStore();
    ASSERT_TRUE(store->create(QStringLiteral("Acme"), QStringLiteral("acme.com")));
    // A plain file as the chosen folder's parent makes the chosen path impossible to create, so
    // the choice fails with "Unable to use folder: " and the open folder and its projects stay as
    // they were.
    const QString blocker = temp.path() + QStringLiteral("/file");
    writeFile(blocker, "x");
    chooser->answer = blocker + QStringLiteral("/Projects");
    store->chooseFolder();
    ASSERT_TRUE(store->storageError());
    EXPECT_TRUE(store->storageError()->startsWith(QStringLiteral("Unable to use folder: ")));
    EXPECT_EQ(store->folderPath(), root());
    EXPECT_EQ(names(store->projects()), QStringList{QStringLiteral("Acme")});
}

// --- Opening ---------------------------------------------------------------------------------

TEST_F(StoreTest, OpeningLoadsSortsRewritesAndSkipsUnreadableFiles)
{
    // zeta and beta are minimal; alpha is rich, so the equality at 239 covers decoding of every
    // field.
    const WebsiteProject zeta = projectNamed(QStringLiteral("zeta"));
    const WebsiteProject alpha = test::richProject(QStringLiteral("Alpha"));
    const WebsiteProject beta = projectNamed(QStringLiteral("beta"));
    writeFile(projectFile(QStringLiteral("z")), zeta.toFileData());
    // Another writer's form: indented, slashes unescaped.
    writeFile(projectFile(QStringLiteral("a")), QByteArray::fromStdString(alpha.toJson().dump(2)));
    writeFile(projectFile(QStringLiteral("b")), beta.toFileData());
    // Renaming the "items" key makes this file fail to decode, so a missing "items" key is enough
    // to make a project unreadable.
    const QByteArray broken = beta.toFileData().replace("\"items\":[]", "\"itemz\":[]");
    writeFile(projectFile(QStringLiteral("broken")), broken);
    // A folder whose name starts with a dot is skipped, so "hidden" is absent from the list below.
    writeFile(projectFile(QStringLiteral(".hidden")), projectNamed(QStringLiteral("hidden")).toFileData());
    writeFile(root() + QStringLiteral("/loose.txt"), "notes");
    QDir().mkpath(root() + QStringLiteral("/empty folder"));
    // A copy of a project's folder holds the same id: it is listed once.
    writeFile(projectFile(QStringLiteral("z copy")), zeta.toFileData());

    // Opening happens through chooseFolder, so the fixture's openStore is not used here.
    const auto store = std::make_unique<ProjectStore>(environment(false));
    chooser->answer = root();
    store->chooseFolder();
    ASSERT_EQ(store->folderPath(), root());
    // The undecodable file is named with the reason; the folder is in use all the same.
    ASSERT_EQ(store->unreadableProjects().size(), 1);
    EXPECT_EQ(store->unreadableProjects()[0].folder, QStringLiteral("broken"));
    ASSERT_TRUE(store->storageError());
    EXPECT_TRUE(store->storageError()->startsWith(QStringLiteral("Could not read project folder “broken”: ")));
    // Loaded projects come out sorted by name, whatever order the folders are read in.
    EXPECT_EQ(names(store->projects()), (QStringList{"Alpha", "beta", "zeta"}));
    EXPECT_EQ(store->projects()[0], alpha);
    // The indented file is rewritten in the writer's form on opening.
    EXPECT_EQ(readFile(projectFile(QStringLiteral("a"))), alpha.toFileData());
    // The unreadable file is left byte for byte as it was, and gets no Reports folder (244).
    EXPECT_EQ(readFile(projectFile(QStringLiteral("broken"))), broken);
    // Each readable project's folder gets a Reports subfolder on opening.
    for (const char* name : {"a", "b", "z"})
        EXPECT_TRUE(QFileInfo(root() + u'/' + QLatin1String(name) + QStringLiteral("/Reports")).isDir()) << name;
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/broken/Reports")));
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/empty folder/project.json")));

    // A new project named like the unreadable folder gets the next free name.
    ASSERT_TRUE(store->create(QStringLiteral("broken"), QStringLiteral("broken.example")));
    EXPECT_EQ(readFile(projectFile(QStringLiteral("broken"))), broken);
    EXPECT_TRUE(QFileInfo::exists(projectFile(QStringLiteral("broken-2"))));
    EXPECT_EQ(store->projects().last().name, QStringLiteral("broken")) << "new projects are appended, not sorted";
}

// Opening writes back every file not already in the writer's exact form, down to one byte,
// and leaves a file in that form untouched.
TEST_F(StoreTest, OpeningRewritesExactlyTheFilesNotInTheWritersForm)
{
    // Returns the file's inode number, or 0 if stat fails. Comparing it before and after opening
    // tells whether the path still names the same file, which equal bytes alone cannot show.
    const auto inodeOf = [](const QString& path) {
        struct stat info;
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    const WebsiteProject kept = test::richProject(QStringLiteral("Kept"));
    writeFile(projectFile(QStringLiteral("kept")), kept.toFileData());
    const ino_t keptInode = inodeOf(projectFile(QStringLiteral("kept")));

    // The folder string is also the project's name.
    struct Variant
    {
        const char* folder;
        std::function<QByteArray(QByteArray)> change;
    };
    const QList<Variant> variants = {
        {"trailing newline", [](QByteArray data) { return data + '\n'; }},
        {"leading space", [](QByteArray data) { return ' ' + data; }},
        {"explicit null",
         [](QByteArray data) {
             // Appends "analysedWith":null after the rich project's page address; since the
             // decoded project still equals the original, a null reads the same as a missing
             // value.
             return data.replace("\"url\":\"https:\\/\\/example.com\\/b\"",
                                 "\"url\":\"https:\\/\\/example.com\\/b\",\"analysedWith\":null");
         }},
        {"unknown key", [](QByteArray data) { return data.insert(data.size() - 1, ",\"extra\":1"); }},
        {"plain slashes", [](QByteArray data) { return data.replace("\\/", "/"); }},
        {"escaped non-ASCII", [](QByteArray data) { return data.replace("ö", "\\u00f6"); }},
        {"whole-number date", [](QByteArray data) { return data.replace("700000300.0", "700000300"); }},
    };
    QHash<QString, WebsiteProject> expected;
    for (const auto& variant : variants) {
        const WebsiteProject project = test::richProject(QString::fromLatin1(variant.folder));
        const QByteArray data = variant.change(project.toFileData());
        // Guards each variant: if a pattern were absent from the data, replace would change
        // nothing and the variant would test nothing.
        ASSERT_NE(data, project.toFileData()) << variant.folder;
        writeFile(projectFile(QString::fromLatin1(variant.folder)), data);
        expected.insert(QString::fromLatin1(variant.folder), project);
    }

    const auto store = openStore();
    // One more for the kept file; the file with an unknown key is still read.
    EXPECT_EQ(store->projects().size(), variants.size() + 1);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(readFile(projectFile(it.key())), it->toFileData()) << it.key().toStdString();
    EXPECT_EQ(readFile(projectFile(QStringLiteral("kept"))), kept.toFileData());
    EXPECT_EQ(inodeOf(projectFile(QStringLiteral("kept"))), keptInode)
        << "a file in the writer's form is not rewritten";
}

// What `larkspire-cli projects` prints: the writer's bytes of the list's copy, whether they come
// from the file or are written anew.
TEST_F(StoreTest, FileDataIsAlwaysTheWritersFormOfTheListsCopy)
{
    // One file in the writer's form, one rewritten on opening because of its leading space, and
    // one that is changed from outside after opening.
    const WebsiteProject kept = writtenProject(projectFile(QStringLiteral("kept")), QStringLiteral("Kept"));
    const WebsiteProject padded = writtenProject(projectFile(QStringLiteral("padded")), QStringLiteral("Padded"),
                                                 [](QByteArray d) { return ' ' + d; });
    const WebsiteProject changed = writtenProject(projectFile(QStringLiteral("changed")), QStringLiteral("Changed"));

    const auto store = openStore();
    ASSERT_EQ(store->projects().size(), 3);
    // Another program rewrites a file after the folder was opened: the list still holds the old copy.
    WebsiteProject outside = changed;
    outside.name = QStringLiteral("Changed elsewhere");
    writeFile(projectFile(QStringLiteral("changed")), outside.toFileData());
    for (const auto& project : store->projects())
        EXPECT_EQ(store->fileData(project.id), project.toFileData()) << project.name.toStdString();

    // An edit goes through the store, and fileData follows the edited in-memory copy.
    const PageRecord page = store->project(kept.id)->pages.first();
    store->setPageItemNotes(kept.id, page.id, page.items.first().id, QStringLiteral("typed"));
    EXPECT_EQ(store->fileData(kept.id), store->project(kept.id)->toFileData());
    // An unknown id gives empty data, not an exception.
    EXPECT_TRUE(store->fileData(QUuid::createUuid()).isEmpty());
}

// A listing keeps only names of projects whose files hold their file form, and prints each
// from its file: what the file holds when printed, never a copy without content, never written.
TEST_F(StoreTest, ContentOnDemandPrintsFromTheFilesAndNeverWritesWhatItDidNotRead)
{
    // Four projects in named folders plus "Older", whose folder is named with its id text.
    const WebsiteProject kept = writtenProject(projectFile(QStringLiteral("kept")), QStringLiteral("Kept"));
    const WebsiteProject padded = writtenProject(projectFile(QStringLiteral("padded")), QStringLiteral("Padded"),
                                                 [](QByteArray d) { return ' ' + d; });
    const WebsiteProject changed = writtenProject(projectFile(QStringLiteral("changed")), QStringLiteral("Changed"));
    const WebsiteProject broken = writtenProject(projectFile(QStringLiteral("broken")), QStringLiteral("Broken"));
    const WebsiteProject older = test::richProject(QStringLiteral("Older"));
    writeFile(projectFile(json::uuidText(older.id)), older.toFileData());

    ProjectStore::Environment env = environment(false);
    // With contentOnDemand the list holds projects without their content, and fileData reads from
    // the files when asked.
    env.contentOnDemand = true;
    ProjectStore store(env);
    store.openFolder(root());
    ASSERT_EQ(names(store.projects()), QStringList({"Broken", "Changed", "Kept", "Older", "Padded"}));
    // Kept was already in the writer's form, so it is listed without its pages.
    EXPECT_TRUE(store.project(kept.id)->pages.isEmpty()) << "held without its content";
    // Padded had to be rewritten while opening, and that rewrite leaves its full content in the
    // list.
    EXPECT_EQ(store.project(padded.id)->pages, padded.pages) << "a file rewritten at opening keeps its content";
    EXPECT_EQ(readFile(projectFile(QStringLiteral("padded"))), padded.toFileData());

    WebsiteProject outside = changed;
    outside.name = QStringLiteral("Changed elsewhere");
    writeFile(projectFile(QStringLiteral("changed")), outside.toFileData());
    // After opening, Changed gets an edit with a new name and Broken becomes an object with no
    // fields.
    writeFile(projectFile(QStringLiteral("broken")), "{}");
    EXPECT_EQ(store.fileData(kept.id), kept.toFileData());
    // The id-named folder was renamed during opening, and fileData still finds the file there.
    EXPECT_EQ(store.fileData(older.id), older.toFileData()) << "found in its renamed folder";
    EXPECT_EQ(store.fileData(padded.id), padded.toFileData());
    EXPECT_EQ(store.fileData(changed.id), outside.toFileData()) << "what the file holds now";
    // A file that no longer decodes makes fileData throw instead of returning stale or empty data.
    EXPECT_THROW(store.fileData(broken.id), Error);

    // A change is not what such a store is for; it must still never lose the content.
    store.addPage(kept.id, QStringLiteral("https://example.com/added"));
    EXPECT_EQ(readFile(projectFile(QStringLiteral("kept"))), kept.toFileData()) << "never written from its name alone";
}

// Named pipes in the places of the files the store reads are passed over, never waited on.
TEST_F(StoreTest, PipesInPlaceOfFilesDoNotHangOpening)
{
    // Named pipes sit where the detached list, a project file and the older store would be; a
    // blocking read of any of them would hang opening.
    const WebsiteProject kept = projectNamed(QStringLiteral("Kept"));
    writeFile(projectFile(QStringLiteral("kept")), kept.toFileData());
    QDir().mkpath(root() + QStringLiteral("/pipe"));
    QDir().mkpath(QFileInfo(legacyFile()).path());
    for (const QString& path :
         {root() + QStringLiteral("/.detached-projects.json"), projectFile(QStringLiteral("pipe")), legacyFile()})
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();

    const auto store = openStore();
    EXPECT_EQ(names(store->projects()), QStringList{QStringLiteral("Kept")});
    EXPECT_TRUE(store->detachedProjectIDs().isEmpty());
}

TEST_F(StoreTest, OlderStoreIsCopiedInOnceAndNeverWritten)
{
    // The older store is a JSON array of three projects: a copy of "In Folder" under another name,
    // the detached project, and one not yet in the folder.
    const WebsiteProject inFolder = projectNamed(QStringLiteral("In Folder"));
    const WebsiteProject detached = projectNamed(QStringLiteral("Detached"));
    const WebsiteProject older = test::richProject(QStringLiteral("Older"));
    writeFile(projectFile(QStringLiteral("In Folder")), inFolder.toFileData());
    writeFile(root() + QStringLiteral("/.detached-projects.json"),
              QByteArray("[\"") + json::uuidText(detached.id).toUtf8() + "\"]");
    WebsiteProject staleCopy = inFolder;
    staleCopy.name = QStringLiteral("Stale name");
    // The detached list holds the id of "Detached", so its copy in the older store is not brought
    // in.
    const QByteArray legacy = QByteArray::fromStdString(
        json::writeCompact(Json::array({staleCopy.toJson(), detached.toJson(), older.toJson()})));
    writeFile(legacyFile(), legacy);

    auto store = openStore();
    // "In Folder" keeps the name from its own file, not the older copy's, and only "Older" is
    // copied in.
    EXPECT_EQ(names(store->projects()), (QStringList{"In Folder", "Older"}));
    EXPECT_EQ(store->detachedProjectIDs(), QSet<QUuid>{detached.id});
    EXPECT_EQ(readFile(projectFile(QStringLiteral("Older"))), older.toFileData());
    EXPECT_EQ(folders(), (QStringList{"In Folder", "Older"}));
    // The older store file is read but left byte for byte as it was.
    EXPECT_EQ(readFile(legacyFile()), legacy);

    // Opening again finds the copy in the folder and copies nothing more.
    store = openStore();
    EXPECT_EQ(folders(), (QStringList{"In Folder", "Older"}));
    EXPECT_EQ(store->projects().size(), 2);

    // An unreadable older store is passed over.
    writeFile(legacyFile(), legacy.left(legacy.size() / 2));
    store = openStore();
    EXPECT_EQ(store->projects().size(), 2);
    EXPECT_FALSE(store->storageError());
}

TEST_F(StoreTest, FoldersNamedWithTheIdAreRenamed)
{
    // An empty "Upper Co" folder already exists, so renaming the id-named folder must pick Upper
    // Co-2.
    const WebsiteProject upper = projectNamed(QStringLiteral("Upper Co"));
    const WebsiteProject lower = projectNamed(QStringLiteral("Lower Co"));
    QDir().mkpath(root() + QStringLiteral("/Upper Co"));
    writeFile(projectFile(json::uuidText(upper.id)), upper.toFileData());
    // A folder named with the lowercase id text is kept as it is, so only a folder whose name is
    // exactly uuidText is renamed.
    writeFile(projectFile(json::uuidText(lower.id).toLower()), lower.toFileData());

    const auto store = openStore();
    EXPECT_EQ(folders(), sorted({"Upper Co", "Upper Co-2", json::uuidText(lower.id).toLower()}));
    EXPECT_EQ(WebsiteProject::fromFileData(readFile(projectFile(QStringLiteral("Upper Co-2")))).id, upper.id);
    EXPECT_EQ(store->projects().size(), 2);
}

// --- Operations --------------------------------------------------------------------------------

TEST_F(StoreTest, CreateAndAddPage)
{
    // A host without a dot and a non-web scheme are refused before anything changes: no signal, no
    // folder.
    auto store = openStore();
    QSignalSpy changed(store.get(), &ProjectStore::projectsChanged);
    EXPECT_FALSE(store->create(QStringLiteral("Bad"), QStringLiteral("localhost")));
    EXPECT_FALSE(store->create(QStringLiteral("Bad"), QStringLiteral("ftp://example.com")));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(folders().isEmpty());

    // A blank name falls back to the host. The address is trimmed and given https, and the host's
    // case is kept.
    const auto id = store->create(QStringLiteral(" \n\t"), QStringLiteral("  Shop.Example.com/Path?q=1#f "));
    ASSERT_TRUE(id);
    EXPECT_EQ(changed.count(), 1);
    const WebsiteProject project = *store->project(*id);
    EXPECT_EQ(project.name, QStringLiteral("Shop.Example.com"));
    ASSERT_EQ(project.pages.size(), 1);
    EXPECT_EQ(project.pages[0].url, QStringLiteral("https://Shop.Example.com/Path?q=1#f"));
    EXPECT_FALSE(project.combinedReview);
    EXPECT_EQ(WebsiteProject::fromFileData(readFile(projectFile(QStringLiteral("Shop.Example.com")))), project);

    // A given name is stored untrimmed; only blank names are replaced.
    const auto named = store->create(QStringLiteral(" Acme "), QStringLiteral("http://acme.com"));
    EXPECT_EQ(store->project(*named)->name, QStringLiteral(" Acme ")) << "a given name is kept untrimmed";

    // The same normalised address is the same page; nothing is saved.
    const QByteArray before = readFile(projectFile(QStringLiteral("Shop.Example.com")));
    changed.clear();
    // Adding the same normalised address returns the existing page's id and neither signals nor
    // saves.
    EXPECT_EQ(store->addPage(*id, QStringLiteral("https://Shop.Example.com/Path?q=1#f")), project.pages[0].id);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(readFile(projectFile(QStringLiteral("Shop.Example.com"))), before);

    // A trailing slash and a path differing only in case count as different pages, so each gets
    // its own id.
    const auto slash = store->addPage(*id, QStringLiteral("https://Shop.Example.com/Path/?q=1#f"));
    const auto lowerCase = store->addPage(*id, QStringLiteral("https://Shop.Example.com/path?q=1#f"));
    ASSERT_TRUE(slash && lowerCase);
    EXPECT_NE(*slash, *lowerCase);
    EXPECT_EQ(store->project(*id)->pages.size(), 3);
    EXPECT_EQ(WebsiteProject::fromFileData(readFile(projectFile(QStringLiteral("Shop.Example.com")))).pages.size(), 3);
    // An address without a dot, or an unknown project id, gives nullopt.
    EXPECT_FALSE(store->addPage(*id, QStringLiteral("nodot")));
    EXPECT_FALSE(store->addPage(QUuid::createUuid(), QStringLiteral("example.com")));
}

TEST_F(StoreTest, ProjectsWithoutFolderStayInMemory)
{
    // No folder is opened, so projects live only in memory: reportsDirectory throws, and removing
    // the project with trashing requested throws nothing yet leaves it listed.
    ProjectStore store(environment(false));
    const auto id = store.create(QStringLiteral("Acme"), QStringLiteral("acme.com"));
    ASSERT_TRUE(id);
    EXPECT_EQ(store.projects().size(), 1);
    EXPECT_THROW(store.reportsDirectory(*id), FileError);
    EXPECT_NO_THROW(store.removeProject(*id, true));
    EXPECT_EQ(store.projects().size(), 1);
}

TEST_F(StoreTest, RenameMovesTheOwnedFolderFirst)
{
    auto store = openStore();
    const QUuid id = *store->create(QStringLiteral("Acme"), QStringLiteral("acme.com"));
    store->create(QStringLiteral("Other"), QStringLiteral("other.com"));

    // A blank name leaves the name as it was.
    store->rename(id, QStringLiteral("  \n "));
    EXPECT_EQ(store->project(id)->name, QStringLiteral("Acme"));

    // The name is trimmed and the folder is moved to match, and the saved file carries the new
    // name.
    store->rename(id, QStringLiteral("  Acme Ltd \n"));
    EXPECT_EQ(store->project(id)->name, QStringLiteral("Acme Ltd"));
    EXPECT_EQ(folders(), (QStringList{"Acme Ltd", "Other"}));
    EXPECT_EQ(WebsiteProject::fromFileData(readFile(projectFile(QStringLiteral("Acme Ltd")))).name,
              QStringLiteral("Acme Ltd"));

    // A name that maps to the same folder moves nothing; one taken by another folder gets a suffix.
    store->rename(id, QStringLiteral("Acme Ltd."));
    EXPECT_EQ(folders(), (QStringList{"Acme Ltd", "Other"}));
    // "Other" is held by another project's folder, so this one moves to Other-2.
    store->rename(id, QStringLiteral("Other"));
    EXPECT_EQ(folders(), (QStringList{"Other", "Other-2"}));
    EXPECT_EQ(WebsiteProject::fromFileData(readFile(projectFile(QStringLiteral("Other-2")))).id, id);
    EXPECT_FALSE(store->storageError());
}

TEST_F(StoreTest, FailedFolderMoveKeepsTheName)
{
    // A projects folder so deep that the new folder's path passes the system's path limit:
    // the move fails whoever runs the test.
    QString deep = temp.path();
    while (deep.size() < 3800)
        deep += u'/' + QString(200, u'd');
    deep += u'/' + QString(4010 - deep.size() - 1, u'e');
    auto store = openStore(deep);
    const QUuid id = *store->create(QStringLiteral("Acme"), QStringLiteral("acme.com"));
    // The move fails, so the message names the rename, the name stays "Acme", and the old folder
    // and file stay.
    store->rename(id, QString(90, u'n'));
    ASSERT_TRUE(store->storageError());
    EXPECT_TRUE(store->storageError()->startsWith(QStringLiteral("Could not rename project folder: ")))
        << store->storageError()->toStdString();
    EXPECT_EQ(store->project(id)->name, QStringLiteral("Acme"));
    EXPECT_TRUE(QFileInfo::exists(deep + QStringLiteral("/Acme/project.json")));
}

TEST_F(StoreTest, RemovalDetachesAndKeepsOrTrashesTheFolder)
{
    auto store = openStore();
    const QUuid kept = *store->create(QStringLiteral("Kept"), QStringLiteral("kept.com"));
    const QUuid trashedID = *store->create(QStringLiteral("Trashed"), QStringLiteral("trashed.com"));
    // All three are saved to folders on creation.
    const QUuid never = *store->create(QStringLiteral("Never saved"), QStringLiteral("never.com"));

    QSignalSpy detachedSpy(store.get(), &ProjectStore::detachedProjectIDsChanged);
    // Removing without trashing keeps the folder and adds the id to the detached list.
    store->removeProject(kept, false);
    EXPECT_TRUE(QFileInfo::exists(projectFile(QStringLiteral("Kept"))));
    // Trashing goes through the fixture, which records each path it is asked to trash.
    store->removeProject(trashedID, true);
    EXPECT_EQ(trashed, QStringList{root() + QStringLiteral("/Trashed")});
    // The folder is deleted first, so there is nothing to trash and the recorded list keeps its
    // single entry.
    ASSERT_TRUE(QDir(root() + QStringLiteral("/Never saved")).removeRecursively());
    store->removeProject(never, true);
    EXPECT_EQ(trashed.size(), 1);
    EXPECT_TRUE(store->projects().isEmpty());
    // Only a folder left on disk needs hiding.
    EXPECT_EQ(detachedSpy.count(), 1);
    EXPECT_EQ(store->detachedProjectIDs(), (QSet<QUuid>{kept}));
    // Saves after the removal must not recreate the deleted folder.
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/Never saved"))) << "the save does not bring it back";

    // The detached list persists, so reopening keeps "Kept" hidden although its file is still
    // there.
    store = openStore();
    EXPECT_TRUE(store->projects().isEmpty());
    EXPECT_EQ(store->detachedProjectIDs(), (QSet<QUuid>{kept}));
    EXPECT_TRUE(QFileInfo::exists(projectFile(QStringLiteral("Kept"))));
    // An unknown id is ignored without an exception.
    EXPECT_NO_THROW(store->removeProject(QUuid::createUuid(), true));
}

TEST_F(StoreTest, DetachedListWriteFailureKeepsTheProject)
{
    auto store = openStore();
    const QUuid id = *store->create(QStringLiteral("Acme"), QStringLiteral("acme.com"));
    // A folder where the detached list file goes makes writing that list fail.
    QDir().mkpath(root() + QStringLiteral("/.detached-projects.json"));
    // The failure surfaces as FileError; the project stays in the list, while its id is already in
    // the set of detached ids.
    EXPECT_THROW(store->removeProject(id, false), FileError);
    EXPECT_TRUE(store->project(id));
    EXPECT_TRUE(store->detachedProjectIDs().contains(id));
}

// --- Reconciliation and results -----------------------------------------------------------------

TEST(Reconciliation, MergesByKeyAndKeepsTheConsultantsWork)
{
    QList<WorkItem> items;
    // Items are matched by a key that ignores case and punctuation, so "Fix the title" and "fix
    // the TITLE!" make one item that keeps the first text; new items follow recommendation order.
    mergeRecommendations(items, {"Add FAQ schema.", "Fix the title", "fix the TITLE!"}, Date{100});
    ASSERT_EQ(items.size(), 2);
    for (const auto& item : items) {
        EXPECT_EQ(item.status, WorkItem::Status::todo);
        EXPECT_TRUE(item.isCurrent);
        EXPECT_EQ(item.lastSeen, Date{100});
        EXPECT_FALSE(item.completedAt);
    }
    EXPECT_EQ(items[1].text, QStringLiteral("Fix the title"));

    // setStatus takes the date the status changes on; completing sets completedAt to it.
    items[0].setStatus(WorkItem::Status::dismissed, Date{150});
    items[1].setStatus(WorkItem::Status::completed, Date{150});
    items[1].notes = QStringLiteral("done on Friday");
    const QList<WorkItem> before = items;

    // The dismissed item is not returned, so it stops being current and keeps lastSeen 100. "FIX
    // THE TITLE." matches item 1, which keeps its text, id, status, completion date and notes
    // while lastSeen moves to 200. "Add alt text" is appended.
    mergeRecommendations(items, {"FIX THE TITLE.", "Add alt text"}, Date{200});
    ASSERT_EQ(items.size(), 3);
    EXPECT_FALSE(items[0].isCurrent);
    EXPECT_EQ(items[0].lastSeen, Date{100});
    EXPECT_EQ(items[0].status, WorkItem::Status::dismissed);
    EXPECT_TRUE(items[1].isCurrent);
    EXPECT_EQ(items[1].lastSeen, Date{200});
    EXPECT_EQ(items[1].text, QStringLiteral("Fix the title"));
    EXPECT_EQ(items[1].status, WorkItem::Status::completed);
    EXPECT_EQ(items[1].completedAt, Date{150});
    EXPECT_EQ(items[1].notes, QStringLiteral("done on Friday"));
    EXPECT_EQ(items[1].id, before[1].id);
    EXPECT_EQ(items[2].text, QStringLiteral("Add alt text"));

    // A dismissed task whose recommendation returns stays dismissed and becomes current.
    mergeRecommendations(items, {"add faq-schema"}, Date{300});
    EXPECT_TRUE(items[0].isCurrent);
    EXPECT_EQ(items[0].status, WorkItem::Status::dismissed);
    EXPECT_FALSE(items[1].isCurrent);
    EXPECT_FALSE(items[2].isCurrent);

    // Existing duplicates by key: the first one takes the recommendation.
    WorkItem duplicate = items[2];
    duplicate.id = QUuid::createUuid();
    items.append(duplicate);
    // Only the first match gets the new lastSeen, yet both are marked current.
    mergeRecommendations(items, {"Add alt text"}, Date{400});
    EXPECT_EQ(items[2].lastSeen, Date{400});
    EXPECT_EQ(items[3].lastSeen, duplicate.lastSeen);
    EXPECT_TRUE(items[3].isCurrent) << "a task whose key is returned is current";

    // A review of only separators yields one task with the empty key.
    QList<WorkItem> empty;
    // Both texts reduce to the empty key, so they merge into one item.
    mergeRecommendations(empty, {"!!!", "..."}, Date{1});
    EXPECT_EQ(empty.size(), 1);
}

TEST_F(StoreTest, ApplyReportTouchesOnlyTheReviewAndTasks)
{
    auto store = openStore();
    const QUuid id = *store->create(QStringLiteral("Acme"), QStringLiteral("acme.com"));
    const QUuid pageID = store->project(id)->pages[0].id;
    const QUuid otherPage = *store->addPage(id, QStringLiteral("acme.com/other"));
    const PageRecord analysed = test::analysedPage(QStringLiteral("ignored"));
    // Gives the page an audit and schema review that applyReport must leave alone.
    store->updatePage(id, pageID, [&](PageRecord& page) {
        page.audit = analysed.audit;
        page.schemaReview = analysed.schemaReview;
    });
    const PageRecord other = *store->page(id, otherPage);

    const Date before = Date::now();
    // Sets report, source text, model and analysis time, and merges the report's recommendations
    // into the page's items; "B" and "b!" share a key, so two items.
    store->applyReport(test::reportWith({"A", "B", "b!"}), QStringLiteral("page text"), QStringLiteral("llama3"), id,
                       pageID);
    const PageRecord page = *store->page(id, pageID);
    EXPECT_EQ(page.aiReport, test::reportWith({"A", "B", "b!"}));
    EXPECT_EQ(page.sourceText, QStringLiteral("page text"));
    EXPECT_EQ(page.analysedWith, QStringLiteral("llama3"));
    ASSERT_TRUE(page.analysedAt);
    EXPECT_GE(*page.analysedAt, before);
    ASSERT_EQ(page.items.size(), 2);
    // Each item's lastSeen is the same instant as analysedAt.
    EXPECT_EQ(page.items[0].lastSeen, *page.analysedAt);
    EXPECT_EQ(page.audit, analysed.audit);
    EXPECT_TRUE(page.schemaReview->sameContent(*analysed.schemaReview));
    // The other page and the saved file show the change stayed on this one page and was written.
    EXPECT_EQ(*store->page(id, otherPage), other);
    EXPECT_EQ(WebsiteProject::fromFileData(readFile(projectFile(QStringLiteral("Acme")))), *store->project(id));

    // Unknown page or project: no change, no save, no signal.
    QSignalSpy changed(store.get(), &ProjectStore::projectsChanged);
    bool called = false;
    // Unknown page or project: the callback is never run, and nothing signals.
    store->updatePage(id, QUuid::createUuid(), [&](PageRecord&) { called = true; });
    store->updatePage(QUuid::createUuid(), pageID, [&](PageRecord&) { called = true; });
    store->applyReport(test::reportWith({"C"}), {}, {}, id, QUuid::createUuid());
    EXPECT_FALSE(called);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(StoreTest, TaskEditsFollowTheStatusRules)
{
    auto store = openStore();
    const QUuid id = *store->create(QStringLiteral("Acme"), QStringLiteral("acme.com"));
    const QUuid pageID = store->project(id)->pages[0].id;
    store->applyReport(test::reportWith({"Fix it"}), {}, QStringLiteral("m"), id, pageID);
    const QUuid itemID = store->page(id, pageID)->items[0].id;

    // Completing sets completedAt; completing again keeps the first date rather than moving it.
    store->setPageItemStatus(id, pageID, itemID, WorkItem::Status::completed);
    const auto first = store->page(id, pageID)->items[0].completedAt;
    ASSERT_TRUE(first);
    store->setPageItemStatus(id, pageID, itemID, WorkItem::Status::completed);
    EXPECT_EQ(store->page(id, pageID)->items[0].completedAt, first);
    // Notes are stored as typed, whitespace included.
    store->setPageItemNotes(id, pageID, itemID, QStringLiteral("  typed as is \n"));
    // Moving back to progress clears completedAt, and the saved file shows all three edits.
    store->setPageItemStatus(id, pageID, itemID, WorkItem::Status::progress);
    const WorkItem saved
        = WebsiteProject::fromFileData(readFile(projectFile(QStringLiteral("Acme")))).pages[0].items[0];
    EXPECT_EQ(saved.notes, QStringLiteral("  typed as is \n"));
    EXPECT_EQ(saved.status, WorkItem::Status::progress);
    EXPECT_FALSE(saved.completedAt);

    QSignalSpy changed(store.get(), &ProjectStore::projectsChanged);
    // An unknown item changes nothing. itemID belongs to a page, not to a combined review, so the
    // combined edit finds nothing either; neither signals.
    store->setPageItemNotes(id, pageID, QUuid::createUuid(), QStringLiteral("x"));
    store->setCombinedItemStatus(id, itemID, WorkItem::Status::completed);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(StoreTest, CombinedReviewKeepsCallerOrderAndCarriesTasksOver)
{
    auto store = openStore();
    const QUuid id = *store->create(QStringLiteral("Acme"), QStringLiteral("acme.com/p1"));
    const QUuid p1 = store->project(id)->pages[0].id;
    const QUuid p2 = *store->addPage(id, QStringLiteral("acme.com/p2"));
    const QUuid p3 = *store->addPage(id, QStringLiteral("acme.com/p3"));
    const QUuid unknown = QUuid::createUuid();
    Q_UNUSED(p2);

    // The caller's page ids are kept in their order, unknown id included, while pageURLs lists
    // only known pages, in the project's page order: p1 before p3.
    store->applyCombinedReport(test::reportWith({"Link pages", "Add FAQ"}), id, {p3, unknown, p1},
                               QStringLiteral("m1"));
    CombinedReview review = *store->project(id)->combinedReview;
    EXPECT_EQ(review.pageIDs, (QList<QUuid>{p3, unknown, p1}));
    EXPECT_EQ(review.pageURLs, (QStringList{"https://acme.com/p1", "https://acme.com/p3"}));
    EXPECT_EQ(review.model, QStringLiteral("m1"));
    ASSERT_EQ(review.items.size(), 2);
    const QUuid linkTask = review.items[0].id;

    // The dismissal and note must survive the next combined report.
    store->setCombinedItemStatus(id, linkTask, WorkItem::Status::dismissed);
    store->setCombinedItemNotes(id, linkTask, QStringLiteral("not for this client"));
    // "link pages." matches the dismissed task by key: it keeps its id, status and notes and
    // becomes current. "Add FAQ" stops being current, "New idea" is appended, and the page ids are
    // replaced.
    store->applyCombinedReport(test::reportWith({"link pages.", "New idea"}), id, {p1}, QStringLiteral("m2"));
    review = *store->project(id)->combinedReview;
    ASSERT_EQ(review.items.size(), 3);
    EXPECT_EQ(review.items[0].id, linkTask);
    EXPECT_EQ(review.items[0].status, WorkItem::Status::dismissed);
    EXPECT_EQ(review.items[0].notes, QStringLiteral("not for this client"));
    EXPECT_TRUE(review.items[0].isCurrent);
    EXPECT_FALSE(review.items[1].isCurrent);
    EXPECT_EQ(review.items[2].text, QStringLiteral("New idea"));
    EXPECT_EQ(review.pageIDs, QList<QUuid>{p1});
    EXPECT_EQ(WebsiteProject::fromFileData(readFile(projectFile(QStringLiteral("Acme")))).combinedReview, review);

    bool called = false;
    // An unknown combined item never reaches the callback.
    store->updateCombinedItem(id, QUuid::createUuid(), [&](WorkItem&) { called = true; });
    EXPECT_FALSE(called);
}

// --- Saving ------------------------------------------------------------------------------------

TEST_F(StoreTest, SavingFollowsChangesMadeFromOutside)
{
    auto store = openStore();
    const QUuid acme = *store->create(QStringLiteral("Acme"), QStringLiteral("acme.com"));
    const QUuid shop = *store->create(QStringLiteral("Shop"), QStringLiteral("shop.com"));
    const QUuid cafe = *store->create(QStringLiteral("Café"), QStringLiteral("cafe.com"));
    const QUuid bake = *store->create(QStringLiteral("Bakery"), QStringLiteral("bakery.com"));
    const QUuid page = store->project(acme)->pages[0].id;

    // Between two saves: one file deleted, one folder renamed, one file replaced by another
    // writer's edit, one file made unreadable, and one "Reports" folder removed.
    ASSERT_TRUE(QFile::remove(projectFile(QStringLiteral("Acme"))));
    ASSERT_TRUE(QDir(root()).rename(QStringLiteral("Shop"), QStringLiteral("Shop (moved)")));
    WebsiteProject edited = *store->project(cafe);
    edited.name = QStringLiteral("Edited outside");
    writeFile(projectFile(QStringLiteral("Café")), QByteArray::fromStdString(edited.toJson().dump(1)));
    const QByteArray garbage = "{\"id\":";
    writeFile(projectFile(QStringLiteral("Bakery")), garbage);
    ASSERT_TRUE(QDir(root() + QStringLiteral("/Shop (moved)/Reports")).removeRecursively());

    // An unknown item causes no save, so the outside changes are all still on disk when the next
    // line saves.
    store->setPageItemNotes(acme, page, QUuid::createUuid(), QStringLiteral("not found: no save"));
    store->updatePage(acme, page, [](PageRecord& p) { p.sourceText = QStringLiteral("changed"); });

    // A folder without its file no longer belongs to the project: the project gets a new one.
    EXPECT_EQ(folders(), (QStringList{"Acme", "Acme-2", "Bakery", "Bakery-2", "Café", "Shop (moved)"}));
    // Acme's folder lost its file, so the project is written to a new folder, Acme-2, and the old
    // folder stays.
    EXPECT_EQ(WebsiteProject::fromFileData(readFile(projectFile(QStringLiteral("Acme-2")))), *store->project(acme));
    // Another writer's edit is taken in, never written over.
    EXPECT_EQ(store->project(cafe)->name, QStringLiteral("Edited outside"));
    EXPECT_EQ(WebsiteProject::fromFileData(readFile(projectFile(QStringLiteral("Café")))), *store->project(cafe));
    // The moved folder is followed, written in place, and given back its Reports folder.
    EXPECT_EQ(readFile(projectFile(QStringLiteral("Shop (moved)"))), store->project(shop)->toFileData());
    EXPECT_TRUE(QFileInfo(root() + QStringLiteral("/Shop (moved)/Reports")).isDir());
    // The undecodable file is left as it was, and Bakery is written to Bakery-2.
    EXPECT_EQ(readFile(projectFile(QStringLiteral("Bakery"))), garbage);
    EXPECT_EQ(readFile(projectFile(QStringLiteral("Bakery-2"))), store->project(bake)->toFileData());

    // The whole projects folder removed: the next save makes it again.
    ASSERT_TRUE(QDir(root()).removeRecursively());
    // The rename causes a save that recreates the projects folder and names each folder from its
    // project's current name.
    store->rename(shop, QStringLiteral("Shop 2"));
    EXPECT_EQ(folders(), (QStringList{"Acme", "Bakery", "Edited outside", "Shop 2"}));
    EXPECT_FALSE(store->storageError());
    for (const char* name : {"Acme", "Bakery", "Edited outside", "Shop 2"})
        EXPECT_TRUE(QFileInfo(root() + u'/' + QString::fromUtf8(name) + QStringLiteral("/Reports")).isDir());
}

TEST_F(StoreTest, FailedSaveSetsStorageErrorUntilASaveSucceeds)
{
    auto store = openStore();
    const QUuid acme = *store->create(QStringLiteral("Acme"), QStringLiteral("acme.com"));
    const QUuid zeta = *store->create(QStringLiteral("Zeta"), QStringLiteral("zeta.com"));
    // "Reports" blocked by a plain file: the Acme folder can no longer be completed.
    ASSERT_TRUE(QDir(root() + QStringLiteral("/Acme/Reports")).removeRecursively());
    writeFile(root() + QStringLiteral("/Acme/Reports"), "blocked");

    QSignalSpy errorSpy(store.get(), &ProjectStore::storageErrorChanged);
    // The save reports the failure once, keeps the rename in memory, and still writes the other
    // projects.
    store->rename(zeta, QStringLiteral("Zeta Two"));
    ASSERT_TRUE(store->storageError());
    EXPECT_TRUE(store->storageError()->startsWith(QStringLiteral("Could not save projects: ")));
    EXPECT_EQ(errorSpy.count(), 1);
    EXPECT_EQ(store->project(zeta)->name, QStringLiteral("Zeta Two"));
    // The other projects are still written.
    EXPECT_EQ(WebsiteProject::fromFileData(readFile(projectFile(QStringLiteral("Zeta Two")))).name,
              QStringLiteral("Zeta Two"));

    // Removing the block lets the next save succeed; it clears the message, which signals a second
    // time.
    ASSERT_TRUE(QFile::remove(root() + QStringLiteral("/Acme/Reports")));
    store->rename(acme, QStringLiteral("Acme 2"));
    EXPECT_FALSE(store->storageError()) << "a later successful save clears the message";
    EXPECT_EQ(errorSpy.count(), 2);
    EXPECT_TRUE(store->lastSaveSucceeded());
}

TEST_F(StoreTest, WriteFailureLeavesTheOldFileWhole)
{
    auto store = openStore();
    const QUuid id = *store->create(QStringLiteral("Acme"), QStringLiteral("acme.com"));
    const QByteArray before = readFile(projectFile(QStringLiteral("Acme")));
    const QUuid pageID = store->project(id)->pages[0].id;

    // A file-size limit makes every write beyond it fail, as a full disk does.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limited = previous;
    // The limit is 4096 bytes, and the 20000-character text makes the file far larger, so the save
    // fails partway.
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    store->updatePage(id, pageID, [](PageRecord& page) { page.sourceText = QString(20000, u'x'); });
    // The limit and signal handler are restored before any assertion can return early.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_TRUE(store->storageError());
    EXPECT_TRUE(store->storageError()->startsWith(QStringLiteral("Could not save projects: ")));
    EXPECT_EQ(readFile(projectFile(QStringLiteral("Acme"))), before);
    // The old file is still whole, and only it and the lock file remain in the folder, so the
    // partly written data left nothing behind.
    EXPECT_EQ(QDir(root() + QStringLiteral("/Acme")).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral(".project.json.lock"), QStringLiteral("project.json")}))
        << "no temporary file is left behind";
    EXPECT_EQ(store->page(id, pageID)->sourceText, QString(20000, u'x')) << "the change stays in memory";

    // The next save writes what the failed one could not.
    store->setPageItemNotes(id, pageID, QUuid::createUuid(), QString());
    store->rename(id, QStringLiteral("Acme"));
    EXPECT_EQ(WebsiteProject::fromFileData(readFile(projectFile(QStringLiteral("Acme")))).pages[0].sourceText,
              QString(20000, u'x'));
}

TEST_F(StoreTest, ReportsDirectoryIsMadeOnDemand)
{
    auto store = openStore();
    const QUuid id = *store->create(QStringLiteral("Acme"), QStringLiteral("acme.com"));
    ASSERT_TRUE(QDir(root() + QStringLiteral("/Acme/Reports")).removeRecursively());
    // A missing Reports folder is made again when its path is asked for; an unknown project id
    // throws FileError.
    EXPECT_EQ(store->reportsDirectory(id), root() + QStringLiteral("/Acme/Reports"));
    EXPECT_TRUE(QFileInfo(root() + QStringLiteral("/Acme/Reports")).isDir());
    EXPECT_THROW(store->reportsDirectory(QUuid::createUuid()), FileError);
}
