// The file helpers of the projects folder on their own, without a store.

#include "projects/FileIO.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace larkspire;
using namespace larkspire::fileio;

namespace {

// Each test gets its own fresh temporary folder, and path() builds file names inside it.
class FileIO : public ::testing::Test
{
protected:
    QTemporaryDir temp;

    QString path(const char* name) const { return temp.filePath(QString::fromLatin1(name)); }

    // An ASSERT_TRUE inside this helper stops only the helper, not the test, so a failed open is
    // reported and the test goes on.
    static void write(const QString& file, const QByteArray& data)
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(data);
    }

    static QByteArray contents(const QString& file)
    {
        QFile in(file);
        // A file that cannot be opened reads as an empty array, so a missing file compares equal
        // to "".
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
};

TEST_F(FileIO, SavingReplacesALinkWithARegularFileAndLeavesItsTargetAlone)
{
    const QString outside = path("outside.json");
    const QString target = path("project.json");
    write(outside, "theirs");
    // project.json is made a link to outside.json, so writing through the link would change
    // "theirs".
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(target).constData()), 0);

    saveToFile(target, "ours");

    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(contents(target), "ours");
    EXPECT_EQ(contents(outside), "theirs");
    // Two entries are expected: outside.json and the new project.json. Hidden files are counted
    // too, so a leftover temporary file would raise the count.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file is left";
}

TEST_F(FileIO, SavingIntoAMissingFolderFailsWithTheFileNamed)
{
    try {
        saveToFile(path("missing/project.json"), "x");
        // This is reached only if saveToFile returned normally. An exception of another type is
        // not caught here and fails the test on its own.
        FAIL() << "no error";
    } catch (const FileError& error) {
        EXPECT_TRUE(error.description().contains(QStringLiteral("project.json"))) << error.description().toStdString();
    }
}

TEST_F(FileIO, ReadingStopsAtTheLimit)
{
    const QString file = path("project.json");
    write(file, QByteArray(1000, 'x'));

    // The limit includes its own value: 1000 bytes pass with a limit of 1000, and 999 is refused.
    const auto atLimit = readFile(file, 1000);
    ASSERT_TRUE(atLimit) << atLimit.error().toStdString();
    EXPECT_EQ(atLimit.value().size(), 1000);

    const auto over = readFile(file, 999);
    EXPECT_FALSE(over);
    EXPECT_TRUE(over.error().contains(QStringLiteral("more than"))) << over.error().toStdString();

    const auto missing = readFile(path("absent.json"), 1000);
    EXPECT_FALSE(missing);
    EXPECT_FALSE(missing.error().isEmpty());
}

TEST_F(FileIO, ANamedPipeIsRefusedWithoutWaitingForAWriter)
{
    const QString pipe = path("project.json");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    const auto result = readFile(pipe, 1000); // would block for ever on a plain open
    EXPECT_FALSE(result);
    EXPECT_EQ(result.error(), QStringLiteral("it is not a regular file"));
    // stampOf also gives no result for the pipe.
    EXPECT_FALSE(stampOf(pipe));
}

TEST_F(FileIO, MovingNeverReplacesWhatIsAtTheDestination)
{
    ASSERT_TRUE(QDir(temp.path()).mkdir(QStringLiteral("Acme")));
    ASSERT_TRUE(QDir(temp.path()).mkdir(QStringLiteral("Shop")));
    write(path("Shop/project.json"), "shop");

    // The destination exists, so the move throws and leaves both folders as they were.
    EXPECT_THROW(moveItem(path("Acme"), path("Shop")), FileError);
    EXPECT_EQ(contents(path("Shop/project.json")), "shop");
    EXPECT_TRUE(QFileInfo(path("Acme")).isDir());

    // A free destination name lets the same move succeed, and the source is then gone.
    moveItem(path("Acme"), path("Acme-2"));
    EXPECT_TRUE(QFileInfo(path("Acme-2")).isDir());
    EXPECT_FALSE(existsAt(path("Acme")));
}

} // namespace
