#include "SnapshotWindow.h"

#include "projects/ProjectStore.h"

#include <QApplication>

namespace larkspire::snapshot {

namespace {

// Chooses the same folder whenever asked.
struct OneFolder : FolderChooser
{
    QString path;
    std::optional<QString> chooseFolder(const QString&, const QString&) override { return path; }
};

} // namespace

void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

void save(QWidget* widget, const QString& path)
{
    settle();
    widget->grab().save(path);
}

SnapshotWindow::SnapshotWindow()
{
    ProjectStore::Environment environment;
    auto chooser = std::make_shared<OneFolder>();
    chooser->path = m_folder.path() + QStringLiteral("/Client Projects");
    environment.folderChooser = chooser;
    environment.settingsFile = m_folder.filePath(QStringLiteral("settings.conf"));
    environment.legacyStoreFile = m_folder.filePath(QStringLiteral("projects-v03.json"));
    m_window
        = std::make_unique<MainWindow>(MainWindow::Options{environment, QUrl(QStringLiteral("http://127.0.0.1:9"))});
}

} // namespace larkspire::snapshot
