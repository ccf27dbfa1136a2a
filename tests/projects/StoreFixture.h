#pragma once

#include "projects/ProjectStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace larkspire::test {

// Answers the folder chooser with preset values and records what it was asked.
class PresetFolderChooser : public FolderChooser
{
public:
    std::optional<QString> answer;
    QString lastPrompt;
    QString lastMessage;
    int asked = 0;

    std::optional<QString> chooseFolder(const QString& prompt, const QString& message) override
    {
        ++asked;
        lastPrompt = prompt;
        lastMessage = message;
        return answer;
    }
};

// A temporary home for one test: a projects folder, a preferences file and an older store.
class StoreTest : public ::testing::Test
{
protected:
    QTemporaryDir temp;
    std::shared_ptr<PresetFolderChooser> chooser = std::make_shared<PresetFolderChooser>();
    QStringList trashed;

    QString root() const { return temp.path() + QStringLiteral("/Projects"); }
    QString legacyFile() const { return temp.path() + QStringLiteral("/share/Larkspire/projects-v03.json"); }

    ProjectStore::Environment environment(bool reopen = true)
    {
        ProjectStore::Environment env;
        env.folderChooser = chooser;
        env.settingsFile = temp.path() + QStringLiteral("/settings.ini");
        env.legacyStoreFile = legacyFile();
        env.moveToTrash = [this](const QString& path) {
            trashed.append(path);
            ASSERT_TRUE(QDir(path).removeRecursively());
        };
        env.reopenRememberedFolder = reopen;
        return env;
    }

    // A store that starts from the remembered folder, if any.
    std::unique_ptr<ProjectStore> startStore() { return std::make_unique<ProjectStore>(environment()); }

    // A store with the projects folder chosen.
    std::unique_ptr<ProjectStore> openStore(const QString& folder = {})
    {
        auto store = std::make_unique<ProjectStore>(environment(false));
        chooser->answer = folder.isEmpty() ? root() : folder;
        store->chooseFolder();
        EXPECT_EQ(store->folderPath(), QDir::cleanPath(*chooser->answer));
        EXPECT_FALSE(store->storageError()) << store->storageError()->toStdString();
        return store;
    }

    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static void writeFile(const QString& path, const QByteArray& data)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
    }

    QString projectFile(const QString& folderName) const
    {
        return root() + u'/' + folderName + QStringLiteral("/project.json");
    }

    // The non-hidden entries of the projects folder, in code-unit order.
    QStringList folders() const
    {
        QStringList names = QDir(root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        names.sort();
        return names;
    }
};

} // namespace larkspire::test
