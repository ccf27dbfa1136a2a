#pragma once

#include "ui/MainWindow.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

// What the snapshot programs share: the window over a temporary projects folder, and saving a widget as drawn.
namespace larkspire::snapshot {

// Lets the posted events (layouts, deferred deletes) run.
void settle();
// Saves the widget as it is drawn once its events are through.
void save(QWidget* widget, const QString& path);

// The window over a folder of its own, with settings of its own and an Ollama address where nothing answers:
// it never touches the user's settings or folders. Made after the application, with QStandardPaths in test mode.
class SnapshotWindow
{
public:
    SnapshotWindow();
    MainWindow& window() { return *m_window; }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<MainWindow> m_window;
};

} // namespace larkspire::snapshot
