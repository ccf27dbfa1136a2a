// A consultant's saved work must survive the process dying at any moment and the disk filling
// up: every "project.json" must always read whole, as the last version saved or the one being
// saved. The saving runs in a forked child so that it can be killed, or limited, on its own.
#include "ProjectFixtures.h"
#include "StoreFixture.h"

#include "core/Error.h"
#include "projects/ProjectStore.h"

#include <QDir>
#include <QHash>

#include <gtest/gtest.h>

#if defined(__linux__)

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <thread>

using namespace larkspire;
using namespace larkspire::test;
using namespace std::chrono_literals;

namespace {

constexpr int projectCount = 24;
// A sanitized build runs many times slower (and a forked child pays for the parent's sanitizer
// heap), so it kills less often; the normal build carries the full count.
#if defined(__SANITIZE_ADDRESS__)
constexpr int killCount = 100;
#else
constexpr int killCount = 300;
#endif

// The generation a save carries is written twice, in two fields far apart in the file, so that a
// file mixing two versions is caught even if it happened to parse.
void stamp(PageRecord& page, int generation)
{
    page.analysedWith = QStringLiteral("generation %1").arg(generation);
    page.sourceText = QStringLiteral("Saved text of generation %1. ").arg(generation).repeated(200);
}

// The generation of a project file, or -1 when its two marks disagree.
int generationOf(const WebsiteProject& project)
{
    const PageRecord& page = project.pages.at(0);
    const int generation = page.analysedWith.value_or(QString()).section(u' ', 1).toInt();
    PageRecord expected = page;
    stamp(expected, generation);
    return expected.sourceText == page.sourceText ? generation : -1;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeLine(int fd, const QByteArray& line)
{
    const QByteArray data = line + '\n';
    for (qsizetype done = 0; done < data.size();) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ::_exit(4);
        done += n;
    }
}

// Reads what a child wrote into its pipe; lines are split off as they complete.
class LineReader
{
public:
    explicit LineReader(int fd)
        : fd(fd)
    { }

    // The next line, waiting at most `timeout`; nothing on time-out or end of input.
    std::optional<std::string> next(std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (const auto at = buffer.find('\n'); at != std::string::npos) {
                std::string line = buffer.substr(0, at);
                buffer.erase(0, at + 1);
                return line;
            }
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd entry{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&entry, 1, int(left.count())) <= 0)
                return std::nullopt;
            char chunk[4096];
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0)
                return std::nullopt;
            buffer.append(chunk, size_t(n));
        }
    }

private:
    int fd;
    std::string buffer;
};

// Runs `body` in a forked child whose standard output is a pipe; the child never returns here.
template <typename Body>
pid_t forkChild(int& readEnd, Body body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        int code = 0;
        try {
            code = body(fds[1]);
        } catch (const Error& error) {
            writeLine(fds[1], "error: " + error.description().toUtf8());
            code = 2;
        } catch (...) {
            code = 3;
        }
        ::_exit(code);
    }
    ::close(fds[1]);
    readEnd = fds[0];
    return pid;
}

class CrashSafeSave : public StoreTest
{
protected:
    ProjectStore::Environment childEnvironment()
    {
        ProjectStore::Environment env = environment(false);
        env.moveToTrash = [](const QString&) { throw FileError(QStringLiteral("not in this test")); };
        return env;
    }

    // A projects folder of `count` projects, each with one fully analysed page, at generation 0.
    QHash<QUuid, QString> makeFolder(int count)
    {
        QHash<QUuid, QString> folders;
        for (int i = 1; i <= count; ++i) {
            WebsiteProject project;
            project.name = QStringLiteral("Client %1").arg(i, 2, 10, QLatin1Char('0'));
            project.pages = {analysedPage(QStringLiteral("https://client%1.example/").arg(i), 8)};
            // Some 20 KB a file: large enough that writes take a while, small enough to check every
            // file after every kill.
            project.pages[0].schemaReview->pageText = QStringLiteral("Visible text of the page. ").repeated(100);
            stamp(project.pages[0], 0);
            writeFile(projectFile(project.name), project.toFileData());
            folders.insert(project.id, project.name);
        }
        return folders;
    }
};

} // namespace

// A child saves the projects one after another, telling after each save which generation of which
// project is now on disk; it is killed at random moments, and after each kill every file must
// read whole and hold the generation last reported for it or the one that was being written.
TEST_F(CrashSafeSave, KilledWhileSavingLeavesEveryProjectFileWhole)
{
    const QHash<QUuid, QString> folders = makeFolder(projectCount);
    QHash<QUuid, int> saved; // the last generation known to be on disk
    for (auto it = folders.cbegin(); it != folders.cend(); ++it)
        saved.insert(it.key(), 0);

    std::mt19937 random(20261213);
    int savesReported = 0;
    int filesChecked = 0;
    std::chrono::steady_clock::duration saveTime = 5ms;
    std::chrono::steady_clock::duration startTime{}; // fork to "ready", summed
    std::chrono::steady_clock::duration checkTime{}; // reading every file after the kills, summed
    for (int round = 0; round < killCount; ++round) {
        const unsigned seed = unsigned(random());
        const auto forkedAt = std::chrono::steady_clock::now();
        int readEnd = -1;
        const pid_t pid = forkChild(readEnd, [&](int out) {
            ProjectStore store(childEnvironment());
            store.openFolder(root());
            writeLine(out, "ready");
            std::mt19937 steps(seed);
            const qsizetype count = store.projects().size();
            for (qsizetype step = qsizetype(steps() % unsigned(count));; ++step) {
                const WebsiteProject project = store.projects().at(step % count);
                const int generation = generationOf(project) + 1;
                store.updatePage(project.id, project.pages.at(0).id,
                                 [&](PageRecord& page) { stamp(page, generation); });
                if (store.storageError()) {
                    writeLine(out, "error: " + store.storageError()->toUtf8());
                    return 1;
                }
                writeLine(out, project.id.toByteArray(QUuid::WithoutBraces) + ' ' + QByteArray::number(generation));
            }
        });
        ASSERT_GT(pid, 0) << std::strerror(errno);
        LineReader reader(readEnd);
        const auto take = [&](const std::string& line) {
            if (line == "ready")
                return;
            ASSERT_EQ(line.rfind("error: ", 0), std::string::npos) << line;
            const auto space = line.find(' ');
            const QUuid id = QUuid::fromString(QString::fromStdString(line.substr(0, space)));
            ASSERT_TRUE(saved.contains(id)) << line;
            saved[id] = std::stoi(line.substr(space + 1));
            ++savesReported;
        };

        // Most kills land among the saves, at a random point of one (the time a save takes is
        // measured as the run goes, so this holds for slow builds too); every fourth lands anywhere,
        // opening the folder included.
        if (round % 4 == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
        } else {
            const auto ready = reader.next(60s);
            if (!ready || *ready != "ready") {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
                ::close(readEnd);
                FAIL() << "the saving child did not start: " << ready.value_or("(nothing)");
            }
            startTime += std::chrono::steady_clock::now() - forkedAt;
            auto last = std::chrono::steady_clock::now();
            for (unsigned skip = random() % 3; skip > 0; --skip) {
                const auto line = reader.next(30s);
                ASSERT_TRUE(line) << "the saving child stopped";
                take(*line);
                const auto now = std::chrono::steady_clock::now();
                saveTime = (saveTime * 7 + (now - last)) / 8;
                last = now;
            }
            const auto span = std::chrono::duration_cast<std::chrono::microseconds>(saveTime).count();
            std::this_thread::sleep_for(std::chrono::microseconds(random() % std::max<long long>(span, 1)));
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        while (const auto line = reader.next(5s))
            take(*line);
        ::close(readEnd);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended by itself: " << status;

        const auto checkedAt = std::chrono::steady_clock::now();
        ASSERT_EQ(QDir(root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), projectCount)
            << "no project folder may be added or lost";
        for (auto it = folders.cbegin(); it != folders.cend(); ++it) {
            const QByteArray data = readAll(projectFile(it.value()));
            WebsiteProject project;
            try {
                project = WebsiteProject::fromFileData(data);
            } catch (const Error& error) {
                FAIL() << "round " << round << ": " << it.value().toStdString() << " does not read whole ("
                       << data.size() << " bytes): " << error.description().toStdString();
            }
            ASSERT_EQ(project.id, it.key());
            const int generation = generationOf(project);
            const int last = saved.value(it.key());
            ASSERT_TRUE(generation == last || generation == last + 1)
                << "round " << round << ": " << it.value().toStdString() << " holds generation " << generation
                << ", the last saved was " << last;
            saved[it.key()] = generation;
            ++filesChecked;
        }
        checkTime += std::chrono::steady_clock::now() - checkedAt;
    }
    // A kill in the middle of a write may leave the writer's temporary file beside "project.json";
    // it is never taken for a project, and is counted here only to be seen.
    int leftovers = 0;
    for (const QString& name : folders)
        leftovers += int(QDir(root() + u'/' + name).entryList(QDir::Files | QDir::Hidden).size()) - 1;
    RecordProperty("kills", killCount);
    RecordProperty("files_checked", filesChecked);
    std::cout << killCount << " kills, " << savesReported << " saves completed between them, " << filesChecked
              << " project files checked, a save took about "
              << std::chrono::duration_cast<std::chrono::microseconds>(saveTime).count() << " µs; starting took "
              << std::chrono::duration_cast<std::chrono::milliseconds>(startTime).count() << " ms, checking "
              << std::chrono::duration_cast<std::chrono::milliseconds>(checkTime).count() << " ms in all; " << leftovers
              << " temporary files left by kills" << std::endl;
    // The delays before the kills only pick the crash points: every check above holds wherever a kill
    // lands, and the saves awaited before the kills (drawn from the seeded generator) already number
    // more than half the kills, so this holds however the machine schedules the child.
    EXPECT_GT(savesReported, killCount / 2) << "the kills should mostly land among the saves";
}

// The disk fills while projects are saved (a file-size limit in the child, with SIGXFSZ ignored,
// makes every write past it fail as a full disk does): each failed save names the file in
// storageError, every previous file stays byte for byte and reads whole, no temporary file is left,
// and once there is room again the changes kept in memory reach the disk.
TEST_F(CrashSafeSave, DiskFullDuringSavesKeepsThePreviousFiles)
{
    struct Case
    {
        const char* what;
        rlim_t limit;
    };
    for (const Case& c : {Case{"no room at all", 0}, Case{"room for part of a file", 16 * 1024}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir(root()).removeRecursively());
        const QHash<QUuid, QString> folders = makeFolder(6);
        QHash<QString, QByteArray> before;
        for (const QString& name : folders)
            before.insert(name, readAll(projectFile(name)));

        int readEnd = -1;
        const rlim_t limit = c.limit;
        const pid_t pid = forkChild(readEnd, [&](int out) {
            ProjectStore store(childEnvironment());
            store.openFolder(root());
            if (store.storageError())
                writeLine(out, "error: opening: " + store.storageError()->toUtf8());
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit previous{};
            ::getrlimit(RLIMIT_FSIZE, &previous);
            rlimit limited = previous;
            limited.rlim_cur = limit;
            if (::setrlimit(RLIMIT_FSIZE, &limited) != 0)
                return 5;
            for (const WebsiteProject& project : QList<WebsiteProject>(store.projects()))
                store.updatePage(project.id, project.pages.at(0).id, [](PageRecord& page) { stamp(page, 1); });
            writeLine(out, "full: " + store.storageError().value_or(QStringLiteral("(none)")).toUtf8());
            bool kept = true;
            for (const WebsiteProject& project : store.projects())
                kept = kept && generationOf(project) == 1;
            writeLine(out, kept ? "memory: kept" : "memory: lost");

            // Waits while the parent looks at the disk.
            ::raise(SIGSTOP);
            ::setrlimit(RLIMIT_FSIZE, &previous);
            const WebsiteProject first = store.projects().at(0);
            store.updatePage(first.id, first.pages.at(0).id, [](PageRecord& page) { stamp(page, 2); });
            writeLine(out, "room: " + store.storageError().value_or(QStringLiteral("(none)")).toUtf8());
            return 0;
        });
        ASSERT_GT(pid, 0);
        LineReader reader(readEnd);
        int status = 0;
        ::waitpid(pid, &status, WUNTRACED);
        if (WIFSTOPPED(status)) {
            for (auto it = folders.cbegin(); it != folders.cend(); ++it) {
                const QByteArray data = readAll(projectFile(it.value()));
                EXPECT_EQ(data, before.value(it.value())) << it.value().toStdString() << " changed on a full disk";
                EXPECT_NO_THROW(WebsiteProject::fromFileData(data));
            }
            ::kill(pid, SIGCONT);
            ::waitpid(pid, &status, 0);
        }
        QStringList lines;
        while (const auto line = reader.next(5s))
            lines << QString::fromStdString(*line);
        ::close(readEnd);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << " " << lines.join(u'|').toStdString();
        ASSERT_EQ(lines.size(), 3) << lines.join(u'|').toStdString();

        // The first project in list order (sorted by name) is the first to fail.
        const QString firstFile = QDir::toNativeSeparators(projectFile(QStringLiteral("Client 01")));
        const QString expected = QStringLiteral("Could not save projects: The file “%1” couldn’t be saved: %2")
                                     .arg(firstFile, QString::fromLocal8Bit(std::strerror(EFBIG)));
        EXPECT_EQ(lines[0], QStringLiteral("full: ") + expected);
        EXPECT_EQ(lines[1], QStringLiteral("memory: kept"));
        EXPECT_EQ(lines[2], QStringLiteral("room: (none)")) << "a later successful save clears the message";

        for (auto it = folders.cbegin(); it != folders.cend(); ++it) {
            const QString folder = root() + u'/' + it.value();
            EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
                      (QStringList{QStringLiteral(".project.json.lock"), QStringLiteral("project.json")}))
                << "no temporary file is left in " << it.value().toStdString();
            const WebsiteProject project = WebsiteProject::fromFileData(readAll(projectFile(it.value())));
            EXPECT_EQ(project.id, it.key());
            // With room again, the save writes every change that the full disk held back.
            EXPECT_EQ(generationOf(project), it.value() == QStringLiteral("Client 01") ? 2 : 1)
                << it.value().toStdString();
        }
    }
}

#else

TEST(CrashSafeSave, NeedsLinux)
{
    GTEST_SKIP() << "the kill and disk-full tests use fork, SIGKILL and RLIMIT_FSIZE as Linux has them";
}

#endif
