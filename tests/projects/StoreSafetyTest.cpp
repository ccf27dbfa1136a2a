// The projects folder under hostile conditions: links planted in it, files too large to read
// back, and the real Trash.

#include "ProjectFixtures.h"
#include "StoreFixture.h"

#include "projects/Trash.h"
#include "schema/SchemaChecker.h"
#include "schema/SchemaResponseError.h"

#include <QDirIterator>

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <iostream>

using namespace larkspire;
using larkspire::test::StoreTest;

namespace {

// A minimal project: the given name and one page.
WebsiteProject projectNamed(const QString& name)
{
    WebsiteProject project;
    project.name = name;
    PageRecord page;
    page.url = QStringLiteral("https://example.com/");
    project.pages.append(page);
    return project;
}

// Every file below `folder` with its bytes, to show that nothing there changed.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    // Entries that do not open as a file, such as folders, are stored as "(folder)", so an added
    // or removed folder also changes the map.
    QMap<QString, QByteArray> files;
    // QDir::Hidden includes dot-files such as temporary files and lock files.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files.insert(path, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(folder)"));
    }
    return files;
}

} // namespace

// --- Links ---------------------------------------------------------------------------------------

TEST_F(StoreTest, NothingIsWrittenThroughLinksInTheProjectsFolder)
{
    // This folder lies outside the projects folder, so nothing in it should ever change.
    const QString outside = temp.path() + QStringLiteral("/outside");
    // A whole project folder that is a link to a folder outside, in a form the writer would rewrite.
    writeFile(outside + QStringLiteral("/linked/project.json"),
              QByteArray::fromStdString(projectNamed(QStringLiteral("Linked folder")).toJson().dump(2)));
    QDir().mkpath(root());
    // A project folder that is only a link to a folder outside the projects folder.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/linked"), root() + QStringLiteral("/Linked folder")));
    // A real project folder whose "project.json" is a link to a file outside, in the writer's form.
    const WebsiteProject viaFile = projectNamed(QStringLiteral("Linked file"));
    writeFile(outside + QStringLiteral("/file.json"), viaFile.toFileData());
    QDir().mkpath(root() + QStringLiteral("/Linked file"));
    // A real folder whose project file is a link to a file outside.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/file.json"), projectFile(QStringLiteral("Linked file"))));
    // The detached list is a link to a file outside.
    writeFile(outside + QStringLiteral("/detached.json"), "[]");
    // The detached list is also a link to a file outside.
    ASSERT_TRUE(
        QFile::link(outside + QStringLiteral("/detached.json"), root() + QStringLiteral("/.detached-projects.json")));
    const auto before = snapshot(outside);

    auto store = std::make_unique<ProjectStore>(environment(false));
    store->openFolder(root());
    // Only the project whose file is linked is loaded; the linked folder is listed as unreadable
    // by its name.
    EXPECT_EQ(store->projects().size(), 1) << "the linked folder is not taken";
    ASSERT_EQ(store->unreadableProjects().size(), 1);
    EXPECT_EQ(store->unreadableProjects()[0].folder, QStringLiteral("Linked folder"));
    ASSERT_TRUE(store->storageError());
    EXPECT_TRUE(store->storageError()->startsWith(QStringLiteral("Could not read project folder “Linked folder”: ")))
        << store->storageError()->toStdString();

    // Renaming saves the project file, and removing it saves the detached list; either would write
    // outside the projects folder if a link were followed.
    store->rename(viaFile.id, QStringLiteral("Renamed"));
    store->removeProject(viaFile.id, false);
    EXPECT_EQ(snapshot(outside), before) << "a file outside the projects folder was written";
    // Our own files are regular files now, the links replaced rather than followed.
    EXPECT_FALSE(QFileInfo(projectFile(QStringLiteral("Renamed"))).isSymLink());
    // The folder now carries the new name, and its project file holds the renamed project.
    EXPECT_EQ(WebsiteProject::fromFileData(readFile(projectFile(QStringLiteral("Renamed")))).name,
              QStringLiteral("Renamed"));
    EXPECT_FALSE(QFileInfo(root() + QStringLiteral("/.detached-projects.json")).isSymLink());
    // The detached list that replaced the link holds the removed project's id.
    EXPECT_TRUE(
        readFile(root() + QStringLiteral("/.detached-projects.json")).contains(json::uuidText(viaFile.id).toUtf8()));
}

TEST_F(StoreTest, RemovalTrashesTheProjectsOwnFolderNeverALinksTarget)
{
    const WebsiteProject real = projectNamed(QStringLiteral("Real"));
    writeFile(projectFile(QStringLiteral("Real")), real.toFileData());
    // Alias is a link to Real, so a store that followed links would see the same folder twice.
    ASSERT_TRUE(QFile::link(root() + QStringLiteral("/Real"), root() + QStringLiteral("/Alias")));
    auto store = std::make_unique<ProjectStore>(environment(false));
    store->openFolder(root());
    ASSERT_EQ(store->projects().size(), 1);
    // Trashing must pass the trash callback the real folder, never the link.
    store->removeProject(real.id, true);
    EXPECT_EQ(trashed, QStringList{root() + QStringLiteral("/Real")});
}

// --- Size bounds ---------------------------------------------------------------------------------

TEST_F(StoreTest, AProjectTooLargeToReadBackIsNotWrittenAndAnUnreadableOneIsReported)
{
    // 64 × 1024 = 65,536 bytes. At one decimal this shows as 0.1 MB, and so does a file slightly
    // over the limit.
    constexpr qint64 limit = 64 * 1024;
    auto env = environment(false);
    env.maximumFileBytes = limit;
    auto store = std::make_unique<ProjectStore>(env);
    store->openFolder(root());
    const QUuid id = *store->create(QStringLiteral("Grow"), QStringLiteral("grow.example"));
    const QUuid pageID = store->projects()[0].pages[0].id;
    const QByteArray saved = readFile(projectFile(QStringLiteral("Grow")));

    // A source text of 65,536 characters by itself pushes the file past the limit.
    store->applyReport(test::reportWith({QStringLiteral("Add a FAQ")}), QString(limit, u'x'), QStringLiteral("m"), id,
                       pageID);
    ASSERT_TRUE(store->storageError());
    EXPECT_EQ(
        *store->storageError(),
        QStringLiteral("Could not save projects: The file “%1” couldn’t be saved: it would be 0.1 MB, more than the "
                       "0.1 MB a project file may hold.")
            .arg(QDir::toNativeSeparators(projectFile(QStringLiteral("Grow")))))
        << store->storageError()->toStdString();
    // The file on disk still holds the last version that fits.
    EXPECT_EQ(readFile(projectFile(QStringLiteral("Grow"))), saved) << "the file the store can read is kept";
    // Only the write is refused: the source text stays in the store's memory.
    EXPECT_TRUE(store->page(id, pageID)->sourceText) << "the change stays in memory";

    // A file larger than the reader takes (written by someone else) is reported by name and
    // never shadowed: a new project of the same name goes to the next folder.
    WebsiteProject big = projectNamed(QStringLiteral("Big"));
    // writeFile bypasses the store, so this file is larger than the store will read.
    big.pages[0].sourceText = QString(limit, u'y');
    writeFile(projectFile(QStringLiteral("Big")), big.toFileData());
    store = std::make_unique<ProjectStore>(env);
    store->openFolder(root());
    ASSERT_EQ(store->unreadableProjects().size(), 1);
    EXPECT_EQ(store->unreadableProjects()[0].folder, QStringLiteral("Big"));
    EXPECT_TRUE(store->unreadableProjects()[0].reason.contains(QStringLiteral("more than the 0.1 MB")));
    ASSERT_TRUE(store->storageError());
    EXPECT_TRUE(store->storageError()->contains(QStringLiteral("Could not read project folder “Big”: it is 0.1 MB")))
        << store->storageError()->toStdString();
    // A new project named Big goes to the folder Big-2, so the unreadable file is not hidden
    // behind a readable one of the same name.
    store->create(QStringLiteral("Big"), QStringLiteral("big.example"));
    EXPECT_TRUE(QFileInfo::exists(projectFile(QStringLiteral("Big-2"))));
    // The oversized file is left byte for byte as it was.
    EXPECT_EQ(readFile(projectFile(QStringLiteral("Big"))), big.toFileData());
}

// --- The real Trash ------------------------------------------------------------------------------

namespace {

// GLib reads $HOME and $XDG_DATA_HOME once per process, so each trash runs in a child of its own.
int inChild(const std::function<int()>& body)
{
    // The fork isolates the child's changes to its environment from the test process.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // 90 stands for an exception thrown by the body.
        int code = 90;
        try {
            code = body();
        } catch (...) { }
        ::_exit(code);
    }
    // Returns the child's exit code, or -1 if the child ended by a signal.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

class RealTrash : public StoreTest
{
protected:
    QString home() const { return temp.path() + QStringLiteral("/home"); }

    // Runs `body` in a child whose home is inside the temporary folder and whose data folder is
    // `dataHome` (which need not exist), from a working folder of its own.
    int withTrash(const QString& dataHome, const std::function<int()>& body)
    {
        // Both folders are made before the fork, so the parent can inspect them afterwards.
        QDir().mkpath(home());
        QDir().mkpath(temp.path() + QStringLiteral("/cwd"));
        // The child holds its own copy of the parent's memory, so the captured references stay
        // valid inside it.
        return inChild([&] {
            ::setenv("HOME", QFile::encodeName(home()).constData(), 1);
            ::setenv("XDG_DATA_HOME", QFile::encodeName(dataHome).constData(), 1);
            // 91 means the working folder could not be entered; the tests later check that nothing
            // was written into it.
            if (::chdir(QFile::encodeName(temp.path() + QStringLiteral("/cwd")).constData()) != 0)
                return 91;
            return body();
        });
    }

    // With no callback, the store moves folders into the real Trash, as the tests below check.
    ProjectStore::Environment realTrashEnvironment()
    {
        auto env = environment(false);
        env.moveToTrash = nullptr;
        return env;
    }
};

TEST_F(RealTrash, RemovalMovesTheFolderIntoTheHomeTrashEvenWhenItDoesNotExistYet)
{
    // Neither this folder nor its parent exists yet; the trash must be created as part of the
    // move.
    const QString dataHome = temp.path() + QStringLiteral("/home/not yet/share");
    // Brackets and a star are no pattern when the arrival is checked.
    const QString name = QStringLiteral("Acme [old] *");
    const WebsiteProject project = projectNamed(name);
    writeFile(projectFile(name), project.toFileData());

    // Exit codes: 0 means the project is gone from the store, 1 means it is still listed.
    const int code = withTrash(dataHome, [&] {
        ProjectStore store(realTrashEnvironment());
        store.openFolder(root());
        store.removeProject(project.id, true);
        return store.projects().isEmpty() ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(QFileInfo::exists(root() + u'/' + name));
    const QString trash = dataHome + QStringLiteral("/Trash");
    // The whole folder arrives under files, keeping its name and its file's bytes.
    EXPECT_EQ(readFile(trash + QStringLiteral("/files/") + name + QStringLiteral("/project.json")),
              project.toFileData());
    // The info file records the original path, percent-encoded with slashes kept as they are.
    const QByteArray info = readFile(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
    EXPECT_TRUE(info.contains("Path=" + QUrl::toPercentEncoding(root() + u'/' + name, "/"))) << info.toStdString();
    EXPECT_TRUE(QDir(temp.path() + QStringLiteral("/cwd")).isEmpty()) << "nothing lands beside the working folder";
}

TEST_F(RealTrash, AFolderThatCannotBeTrashedStaysListedAndAttached)
{
    // The data folder cannot be made: a plain file stands where its parent should be.
    writeFile(temp.path() + QStringLiteral("/home/blocker"), "file");
    const WebsiteProject project = projectNamed(QStringLiteral("Acme"));
    writeFile(projectFile(QStringLiteral("Acme")), project.toFileData());

    // A plain file stands where the data folder's parent should be, so the trash cannot be
    // created.
    const int code = withTrash(temp.path() + QStringLiteral("/home/blocker/share"), [&] {
        ProjectStore store(realTrashEnvironment());
        store.openFolder(root());
        // Exit codes: 1 means no error was thrown, 2 means the message was wrong, and 3 means the
        // store's state changed anyway.
        try {
            store.removeProject(project.id, true);
            return 1;
        } catch (const FileError& error) {
            if (!error.description().startsWith(QStringLiteral("“Acme” couldn’t be moved to the Trash: ")))
                return 2;
        }
        // The project is still listed and not detached after the failed move.
        return store.projects().size() == 1 && store.detachedProjectIDs().isEmpty() ? 0 : 3;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readFile(projectFile(QStringLiteral("Acme"))), project.toFileData());
    // No detached list was written for the failed removal.
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/.detached-projects.json")));
    EXPECT_TRUE(QDir(temp.path() + QStringLiteral("/cwd")).isEmpty());
}

// A projects folder on another mount than home goes to that mount's trash (.Trash-UID at its top),
// or, where that cannot be made, stays listed and attached with an error.
TEST_F(RealTrash, RemovalOnAnotherMountUsesThatMountsTrashOrChangesNothing)
{
    // Different st_dev values mean /dev/shm is a separate file system from the temporary folder.
    struct stat shm, here;
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(temp.path()).constData(), &here) != 0
        || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "/dev/shm is not a mount of its own here";
    // Qt replaces the XXXXXX with a unique suffix.
    QTemporaryDir other(QStringLiteral("/dev/shm/larkspire-trash-XXXXXX"));
    ASSERT_TRUE(other.isValid());
    const QString projects = other.filePath(QStringLiteral("Projects"));
    // Named after the temporary folder: the mount's trash is shared with every other run.
    const QString name = QFileInfo(other.path()).fileName();
    const WebsiteProject project = projectNamed(name);
    writeFile(projects + u'/' + name + QStringLiteral("/project.json"), project.toFileData());

    // The mount's shared trash for this user, named with the numeric uid.
    const QString mountTrash = QStringLiteral("/dev/shm/.Trash-") + QString::number(::getuid());
    // Counted before the run, because other runs may have left entries in this trash.
    const auto entriesBefore = QDir(mountTrash + QStringLiteral("/info")).entryList(QDir::Files).size();
    const int code = withTrash(temp.path() + QStringLiteral("/home/share"), [&] {
        ProjectStore store(realTrashEnvironment());
        store.openFolder(projects);
        try {
            store.removeProject(project.id, true);
        } catch (const FileError& error) {
            // Only the exit code crosses the process boundary, so the child writes the error's
            // text to a file for the parent to print.
            writeFile(temp.filePath(QStringLiteral("error.txt")), error.description().toUtf8());
            if (!error.description().startsWith(u'“' + name + QStringLiteral("” couldn’t be moved to the Trash: ")))
                return 2;
            // 10 marks a refusal that left the project listed and attached, which the test also
            // accepts.
            return store.projects().size() == 1 && store.detachedProjectIDs().isEmpty() ? 10 : 3;
        }
        return store.projects().isEmpty() ? 0 : 1;
    });
    if (code == 10) {
        std::cout << "not trashed: " << readFile(temp.filePath(QStringLiteral("error.txt"))).toStdString() << '\n';
        EXPECT_EQ(readFile(projects + u'/' + name + QStringLiteral("/project.json")), project.toFileData());
        EXPECT_FALSE(QFileInfo::exists(projects + QStringLiteral("/.detached-projects.json")));
    } else {
        ASSERT_EQ(code, 0) << readFile(temp.filePath(QStringLiteral("error.txt"))).toStdString();
        EXPECT_FALSE(QFileInfo::exists(projects + u'/' + name));
        const QString stored = mountTrash + QStringLiteral("/files/") + name;
        EXPECT_EQ(readFile(stored + QStringLiteral("/project.json")), project.toFileData());
        // Exactly one more info entry than before: this run's.
        EXPECT_EQ(QDir(mountTrash + QStringLiteral("/info")).entryList(QDir::Files).size(), entriesBefore + 1);
        EXPECT_FALSE(QFileInfo::exists(temp.path() + QStringLiteral("/home/share/Trash/files/") + name))
            << "not copied into the home trash";
        // Removes this run's entry from the shared mount trash.
        QDir(stored).removeRecursively();
        QFile::remove(mountTrash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
    }
    EXPECT_TRUE(QDir(temp.path() + QStringLiteral("/cwd")).isEmpty());
}

// --- Restoring removed projects ------------------------------------------------------------------

TEST_F(StoreTest, ARemovedProjectComesBackWithItsTasksAndNotes)
{
    auto store = openStore();
    const QUuid id = *store->create(QStringLiteral("Acme"), QStringLiteral("acme.example"));
    const QUuid gone = *store->create(QStringLiteral("Gone"), QStringLiteral("gone.example"));
    const QUuid pageID = store->projects()[0].pages[0].id;
    // Two recommendations become two work items; the second one gets a status and notes.
    store->applyReport(test::reportWith({QStringLiteral("Add a FAQ"), QStringLiteral("Fix the title")}),
                       QStringLiteral("page text"), QStringLiteral("m"), id, pageID);
    const QUuid itemID = store->page(id, pageID)->items[1].id;
    store->setPageItemStatus(id, pageID, itemID, WorkItem::Status::progress);
    store->setPageItemNotes(id, pageID, itemID, QStringLiteral("Ask the client"));
    const WebsiteProject before = *store->project(id);
    // Detached without trashing, so the folder stays on disk and can be restored.
    store->removeProject(id, false);
    store->removeProject(gone, true);
    // The trashed project's folder is gone, so it cannot be restored.
    EXPECT_THROW(store->restoreProject(gone), FileError) << "a trashed project is not on disk";

    // A fresh start finds it among the removed projects still on disk.
    store = openStore();
    ASSERT_TRUE(store->projects().isEmpty());
    // Found on disk among the detached folders; the trashed one is not there to be found.
    const auto detached = store->detachedProjects();
    ASSERT_EQ(detached.size(), 1);
    EXPECT_EQ(detached[0].project.name, QStringLiteral("Acme"));
    EXPECT_EQ(detached[0].folder, root() + QStringLiteral("/Acme"));
    EXPECT_TRUE(detached[0].changed.isValid());

    // The restored project matches the pre-removal copy, including its status and notes.
    EXPECT_EQ(store->restoreProject(id), before);
    ASSERT_EQ(store->projects().size(), 1);
    EXPECT_EQ(store->projects()[0], before);
    // The detached list is empty: the restored one was taken out, and the trashed one was never
    // entered.
    EXPECT_TRUE(store->detachedProjectIDs().isEmpty()) << "the trashed one left no trace";
    EXPECT_THROW(store->restoreProject(id), FileError) << "it is no longer removed";
    // A new store reads the restored project back from disk.
    store = openStore();
    ASSERT_EQ(store->projects().size(), 1) << "the restore is remembered";
    EXPECT_EQ(store->projects()[0].pages[0].items[1].notes, QStringLiteral("Ask the client"));
}

// --- Bounds of model answers ---------------------------------------------------------------------

// A model server may answer with megabytes; what is kept of an answer has a length and a count
// limit, and a longer answer is refused with its size named, before it can reach a project file.
TEST(ModelAnswerBounds, LongTextsAndListsAreRefusedWithTheirSize)
{
    // Builds a report's JSON with one text and the given number of recommendations.
    const auto answer = [](const QString& text, int entries) {
        LocalAIReport report;
        report.businessUnderstanding = text;
        for (int i = 0; i < entries; ++i)
            report.recommendations.append(QStringLiteral("Recommendation %1").arg(i));
        return report.toJson();
    };
    constexpr qsizetype textLimit = LocalAIReport::maximumAnswerTextLength;
    constexpr int listLimit = int(LocalAIReport::maximumAnswerListCount);
    // Exactly at both limits the answer is accepted.
    EXPECT_NO_THROW(LocalAIReport::fromModelAnswer(answer(QString(textLimit, u'x'), listLimit)));
    // Each case is one step past a limit, with the exact message that must name the size.
    const struct
    {
        QString text;
        int entries;
        QString message;
    } refused[] = {
        {QString(textLimit + 1, u'x'), 1,
         QStringLiteral("The model’s answer is too long: a text in “businessUnderstanding” has %1 characters; "
                        "at most %2 are accepted.")
             .arg(textLimit + 1)
             .arg(textLimit)},
        {QStringLiteral("ok"), listLimit + 1,
         QStringLiteral("The model’s answer is too long: “recommendations” has %1 entries; at most %2 are accepted.")
             .arg(listLimit + 1)
             .arg(listLimit)},
    };
    // Every case must throw; ADD_FAILURE records the one that did not.
    for (const auto& c : refused) {
        try {
            LocalAIReport::fromModelAnswer(answer(c.text, c.entries));
            ADD_FAILURE() << c.message.toStdString();
        } catch (const Error& error) {
            EXPECT_EQ(error.description(), c.message);
        }
    }

    // The structured-data comparison's findings alike.
    const QString findings
        = QStringLiteral(R"({"findings":[{"level":"Mismatch","title":"t","detail":"%1","evidence":"e"}]})")
              .arg(QString(textLimit + 1, u'd'));
    // A finding whose detail is one character past the text limit must be refused, with its length
    // named in the error.
    try {
        SchemaChecker::comparisonFindings(findings);
        ADD_FAILURE() << "a finding of more than the limit was taken";
    } catch (const SchemaResponseError& error) {
        EXPECT_TRUE(error.description().contains(QString::number(textLimit + 1))) << error.description().toStdString();
    }
}
