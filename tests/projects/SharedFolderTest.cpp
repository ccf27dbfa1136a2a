// One projects folder used by two programs at once (the window and a script, two scripts):
// saves take turns under the project's lock and each keeps what the other saved.

#include "ProjectFixtures.h"
#include "StoreFixture.h"

#include "core/JsonReader.h"
#include "core/JsonWriter.h"
#include "projects/ProjectLock.h"

#include <QSignalSpy>

#include <nlohmann/json.hpp>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

using namespace larkspire;
using namespace std::chrono_literals;
using larkspire::test::StoreTest;

namespace {

// Reads the saved file straight from disk rather than through a store, so a test sees exactly what
// the last save left there; a failed open is recorded as a test failure and names the path.
WebsiteProject onDisk(const QString& file)
{
    QFile data(file);
    EXPECT_TRUE(data.open(QIODevice::ReadOnly)) << file.toStdString();
    return WebsiteProject::fromFileData(data.readAll());
}

// Keeps the stored page order, so comparing the result checks both which pages were saved and the
// order they were saved in.
QStringList urlsOf(const WebsiteProject& project)
{
    QStringList urls;
    for (const auto& page : project.pages)
        urls.append(page.url);
    return urls;
}

// Moves both the access and the modification time back 120 seconds, which is past the one-minute
// age that opening a folder waits for before it removes a leftover temporary file.
void makeOld(const QString& path)
{
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    const utimbuf times{info.st_atime - 120, info.st_mtime - 120};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

} // namespace

// Both stores read the folder once at opening and then save alternately, each from a copy the
// other has changed since, so every saved field must survive the other store's later save.
TEST_F(StoreTest, TwoStoresOnOneFolderKeepEachOthersChanges)
{
    auto window = openStore();
    const QUuid id = *window->create(QStringLiteral("Acme"), QStringLiteral("https://acme.com/"));
    const QUuid firstPage = window->projects().at(0).pages.at(0).id;
    window->applyReport(test::reportWith({QStringLiteral("Add opening hours")}), QStringLiteral("text"),
                        QStringLiteral("m"), id, firstPage);
    const QUuid task = window->projects().at(0).pages.at(0).items.at(0).id;
    // Opened after the report was applied, so the script's copy has the task but none of the
    // window's later changes.
    auto script = openStore();

    // Each works from a copy the other has changed since.
    const QUuid faq = *script->addPage(id, QStringLiteral("https://acme.com/faq"));
    // The window still lacks the script's faq page here; its save must keep that page rather than
    // write its own page list over it.
    window->setPageItemNotes(id, firstPage, task, QStringLiteral("Asked the client"));
    const QUuid about = *window->addPage(id, QStringLiteral("https://acme.com/about"));
    // The script's copy lacks the window's notes and about page, yet the saved item must end with
    // both the notes and this status, so a save merges one field at a time.
    script->setPageItemStatus(id, firstPage, task, WorkItem::Status::completed);
    // The same address added by both is one page.
    EXPECT_EQ(window->addPage(id, QStringLiteral("https://acme.com/contact")),
              script->addPage(id, QStringLiteral("https://acme.com/contact")));

    const WebsiteProject saved = onDisk(projectFile(QStringLiteral("Acme")));
    // The faq page comes before the about page because the script saved first, and the contact
    // page appears once because both stores returned the same page for it.
    EXPECT_EQ(urlsOf(saved),
              (QStringList{QStringLiteral("https://acme.com/"), QStringLiteral("https://acme.com/faq"),
                           QStringLiteral("https://acme.com/about"), QStringLiteral("https://acme.com/contact")}));
    EXPECT_EQ(saved.pages.at(1).id, faq);
    EXPECT_EQ(saved.pages.at(2).id, about);
    const WorkItem& item = saved.pages.at(0).items.at(0);
    EXPECT_EQ(item.notes, QStringLiteral("Asked the client"));
    EXPECT_EQ(item.status, WorkItem::Status::completed);
    // After its last save the script's copy equals the file, so each save also takes in what is
    // already on disk.
    EXPECT_EQ(*script->project(id), saved);
    EXPECT_TRUE(window->lastSaveSucceeded());
    EXPECT_TRUE(script->lastSaveSucceeded());
}

TEST_F(StoreTest, AProjectLockedByAnotherProgramIsAnErrorNamingItsHolder)
{
    // A 20 ms lock timeout makes the blocked save give up almost at once instead of waiting for
    // the holder.
    auto env = environment(false);
    env.lockTimeout = 20ms;
    ProjectStore store(env);
    store.openFolder(root());
    const QUuid id = *store.create(QStringLiteral("Acme"), QStringLiteral("https://acme.com/"));
    const QByteArray before = readFile(projectFile(QStringLiteral("Acme")));
    {
        // flock() locks belong to an open file: a second one in this process conflicts as another program's would.
        const ProjectLock held(root() + QStringLiteral("/Acme"), 1s);
        // The store cannot take the lock within its 20 ms, so adding the page fails and reports no
        // result.
        EXPECT_FALSE(store.addPage(id, QStringLiteral("https://acme.com/faq")));
        ASSERT_TRUE(store.storageError());
        EXPECT_TRUE(store.storageError()->startsWith(QStringLiteral("Could not save projects: The file “")))
            << store.storageError()->toStdString();
        EXPECT_TRUE(store.storageError()->endsWith(
            QStringLiteral("project.json” couldn’t be saved: another program is saving it (%1).")
                .arg(ProjectLock::holderText())))
            << store.storageError()->toStdString();
        EXPECT_FALSE(store.lastSaveSucceeded());
        // The rejected change is dropped from memory as well, so a later save cannot write it over
        // the other program's file.
        EXPECT_EQ(store.projects().at(0).pages.size(), 1) << "the change is not kept to be written over the other's";
        EXPECT_EQ(readFile(projectFile(QStringLiteral("Acme"))), before);
    }
    // Leaving the inner scope releases the lock, so the same addition now goes through and reaches
    // the file.
    EXPECT_TRUE(store.addPage(id, QStringLiteral("https://acme.com/faq")));
    EXPECT_TRUE(store.lastSaveSucceeded());
    EXPECT_EQ(onDisk(projectFile(QStringLiteral("Acme"))).pages.size(), 2);
}

TEST_F(StoreTest, WhatAnotherProgramSavedIsTakenIn)
{
    auto window = openStore();
    const QUuid id = *window->create(QStringLiteral("Acme"), QStringLiteral("https://acme.com/"));
    const QUuid other = *window->create(QStringLiteral("Other"), QStringLiteral("https://other.com/"));
    auto script = openStore();
    // The script saves Acme with the faq page while the window's copy still has only the first
    // page.
    script->addPage(id, QStringLiteral("https://acme.com/faq"));
    const QByteArray scriptsFile = readFile(projectFile(QStringLiteral("Acme")));

    // The window's next save, of another project, never writes its older copy back.
    window->rename(other, QStringLiteral("Other Ltd"));
    // Renaming Other writes only Other's file: Acme's bytes are still exactly the ones the script
    // saved.
    EXPECT_EQ(readFile(projectFile(QStringLiteral("Acme"))), scriptsFile);
    // The rename's save also took in the script's Acme, so the window already shows the faq page.
    EXPECT_EQ(window->project(id), script->project(id));

    const QUuid made = *script->create(QStringLiteral("Beta"), QStringLiteral("https://beta.com/"));
    script->addPage(id, QStringLiteral("https://acme.com/about"));
    QSignalSpy changed(window.get(), &ProjectStore::projectsChanged);
    // Takes in the script's new Beta project and the about page in one pass and emits one change
    // for both.
    window->takeInOutsideChanges();
    EXPECT_EQ(changed.count(), 1);
    // Three projects: Acme, Other and the new Beta, with Beta listed after the two the window
    // already had.
    ASSERT_EQ(window->projects().size(), 3);
    EXPECT_EQ(window->projects().at(0), *script->project(id));
    EXPECT_EQ(window->projects().at(2), *script->project(made));
    // A second pass with nothing saved in between must not emit another change.
    window->takeInOutsideChanges();
    EXPECT_EQ(changed.count(), 1) << "nothing new, nothing announced";

    // The script detaches Other without sending it to the Trash; the window learns of this through
    // the shared detached list.
    script->removeProject(other, false);
    window->takeInOutsideChanges();
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(window->projects().size(), 2);
    EXPECT_FALSE(window->project(other));
    EXPECT_EQ(window->detachedProjectIDs(), QSet<QUuid>{other});
}

// A save killed while it writes leaves its temporary file; opening the folder removes it once
// it is older than a minute and no save holds the project's lock.
TEST_F(StoreTest, AKilledSaveLeavesNoTemporaryFileForGood)
{
    {
        // The inner scope ends this store before the files below are planted, so it cannot be
        // holding any of them.
        auto store = openStore();
        store->create(QStringLiteral("Acme"), QStringLiteral("https://acme.com/"));
    }
    const QString folder = root() + QStringLiteral("/Acme");
    // Byte form of the name, for the POSIX calls the child process makes.
    const QByteArray stale = QFile::encodeName(folder + QStringLiteral("/.project.json.k1ll3d"));
    const QString fresh = folder + QStringLiteral("/.project.json.n0wn0w");
    const QString unrelated = folder + QStringLiteral("/.project.json.bak");
    writeFile(fresh, "{");
    writeFile(unrelated, "{");

    // The pipe lets the parent wait until the child holds the lock and has written to the file.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The child plays a second program in the middle of a save.
    const pid_t saver = ::fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
        // A save in progress: the lock held, the temporary file half written.
        const int lock = ::open(QFile::encodeName(folder + QStringLiteral("/.project.json.lock")).constData(),
                                O_RDWR | O_CREAT, 0666);
        // The child leaves with _exit so that it never runs the test framework's exit handlers or
        // flushes buffers it shares with the parent.
        if (lock < 0 || ::flock(lock, LOCK_EX) != 0)
            ::_exit(1);
        // O_EXCL makes the child create the temporary file itself rather than reuse an existing
        // one.
        const int temporary = ::open(stale.constData(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (temporary < 0 || ::write(temporary, "{\"id\":", 6) != 6 || ::write(ready[1], "r", 1) != 1)
            ::_exit(1);
        // Sleeps forever while holding the lock, until the parent kills it.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    // The read returns 1 only after the child has signalled. If the child exits early, the read
    // sees end of file and the assertion fails instead of hanging; this relies on the parent
    // closing its own write end first.
    char signal = 0;
    ASSERT_EQ(::read(ready[0], &signal, 1), 1);
    ::close(ready[0]);
    // The stale file and the unrelated one become older than a minute; the fresh file stays new.
    makeOld(QFile::decodeName(stale));
    makeOld(unrelated);

    // The stale file is old enough to remove, but the child still holds the project's lock, so
    // opening must leave it in place.
    openStore();
    EXPECT_TRUE(QFile::exists(QFile::decodeName(stale))) << "a save still holds the lock";

    ::kill(saver, SIGKILL);
    int status = 0;
    ::waitpid(saver, &status, 0);
    // The child died from the signal, and the flock lock goes with its closed descriptor.
    ASSERT_TRUE(WIFSIGNALED(status));

    // No lock is held now and the stale file is old, so this opening removes it while the other
    // two names stay.
    auto store = openStore();
    EXPECT_FALSE(QFile::exists(QFile::decodeName(stale)));
    EXPECT_TRUE(QFile::exists(fresh)) << "younger than a minute: perhaps a save of a program that takes no lock";
    EXPECT_TRUE(QFile::exists(unrelated)) << "not a name the writer makes";
    // The half-written temporary file is not mistaken for a project.
    EXPECT_EQ(store->projects().size(), 1);
}

TEST_F(StoreTest, AProjectMovedToTheTrashLeavesNoTraceInTheDetachedList)
{
    // A project of the older store stays hidden, or the next opening would copy it in again.
    const WebsiteProject older = test::richProject(QStringLiteral("Older"));
    // The older store's file is a JSON array that holds one project; the first opening copies that
    // project in.
    writeFile(legacyFile(), QByteArray("[") + older.toFileData() + "]");
    auto store = openStore();
    const QUuid kept = *store->create(QStringLiteral("Kept"), QStringLiteral("https://kept.com/"));
    const QUuid trashedID = *store->create(QStringLiteral("Trashed"), QStringLiteral("https://trashed.com/"));

    // Detaches Kept without trashing it, then sends Trashed and the copied older project to the
    // trash callback.
    store->removeProject(kept, false);
    store->removeProject(trashedID, true);
    store->removeProject(older.id, true);
    // Two folders went to the trash callback: Trashed and the older project's copy.
    EXPECT_EQ(trashed.size(), 2);
    // Kept stays listed because its folder is still on disk. The older project stays listed even
    // though it was trashed, so it is not imported again. The trashed Trashed project leaves no
    // entry.
    EXPECT_EQ(store->detachedProjectIDs(), (QSet<QUuid>{kept, older.id}));
    const Json list = json::parse(readFile(root() + QStringLiteral("/.detached-projects.json")));
    // Two entries, and the trashed project's id appears nowhere in the list file.
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list.dump().find(json::uuidText(trashedID).toStdString()), std::string::npos);

    store = openStore();
    // The reopened store lists nothing: Kept stays detached and the older project is not imported
    // again.
    EXPECT_TRUE(store->projects().isEmpty());
    EXPECT_EQ(store->detachedProjectIDs(), (QSet<QUuid>{kept, older.id}));
}

TEST_F(StoreTest, TwoStoresRemovingProjectsKeepBothInTheDetachedList)
{
    auto first = openStore();
    const QUuid a = *first->create(QStringLiteral("A"), QStringLiteral("https://a.com/"));
    const QUuid b = *first->create(QStringLiteral("B"), QStringLiteral("https://b.com/"));
    auto second = openStore();
    first->removeProject(a, false);
    second->removeProject(b, false);
    // The second store saves the list after the first, yet both ids remain, so writing the list
    // merges with the entries already on disk.
    EXPECT_EQ(second->detachedProjectIDs(), (QSet<QUuid>{a, b}));
    EXPECT_TRUE(openStore()->projects().isEmpty());
}

// A project file padded far beyond its content is read in one pass; padding alone is reported
// by the folder's name.
TEST_F(StoreTest, PaddedProjectFilesAreReadOrReportedByName)
{
    // 8 << 20 is 8,388,608 spaces, used both before and after the JSON.
    const std::string pad(8 << 20, ' ');
    const WebsiteProject project = test::richProject(QStringLiteral("Padded"));
    std::string padded = pad;
    // Tracks whether the current character is inside a JSON string, so padding is added only where
    // whitespace does not change any value.
    bool inString = false;
    bool escaped = false;
    for (const char c : json::writeCompact(project.toJson())) {
        padded += c;
        if (inString) {
            inString = escaped || c != '"';
            escaped = !escaped && c == '\\';
        } else if (c == '"') {
            inString = true;
        } else if (c == ',' || c == ':') {
            // 4,096 spaces after every comma and colon outside a string, so whitespace runs
            // through the whole file and not only its two ends.
            padded += pad.substr(0, 4096);
        }
    }
    padded += pad;
    writeFile(projectFile(QStringLiteral("Padded")), QByteArray::fromStdString(padded));
    // A file of nothing but spaces holds no JSON at all.
    writeFile(projectFile(QStringLiteral("Spaces")), QByteArray::fromStdString(pad));

    ProjectStore store(environment(false));
    store.openFolder(root());
    // Only the padded project loads and matches the original; the spaces-only folder is reported
    // by its name.
    ASSERT_EQ(store.projects().size(), 1);
    EXPECT_EQ(store.projects().at(0), project);
    ASSERT_TRUE(store.storageError());
    EXPECT_TRUE(store.storageError()->startsWith(QStringLiteral("Could not read project folder “Spaces”: ")))
        << store.storageError()->toStdString();
}
