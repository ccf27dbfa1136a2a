#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace larkspire {

class ReadinessPanel;
class WorkspaceModel;

// The detail area of a first start: what Larkspire does, a projects folder to use (nothing is
// created before "Use this folder"), then "Add your first website"; and whether the local model is
// ready. MainWindow shows it while no folder is open or the open folder has no projects.
class WelcomeView : public QWidget
{
    Q_OBJECT
public:
    WelcomeView(WorkspaceModel& worker, QString proposedFolder, QWidget* parent = nullptr);

    // "Documents/Larkspire Projects" in the desktop's documents folder, or in the home folder when
    // there is none.
    static QString defaultProposedFolder();

    const QString& proposedFolder() const { return m_proposedFolder; }
    // Switches between the folder proposal and the first website's button.
    void setHasFolder(bool hasFolder);

    QLabel* folderLabel() const { return m_folderLabel; }
    QPushButton* useFolderButton() const { return m_useFolderButton; }
    QPushButton* chooseAnotherButton() const { return m_chooseAnotherButton; }
    QPushButton* addWebsiteButton() const { return m_addWebsiteButton; }
    ReadinessPanel* readinessPanel() const { return m_readiness; }

signals:
    void useFolderRequested(const QString& folder);
    void chooseAnotherRequested();
    void addWebsiteRequested();

private:
    QString m_proposedFolder;
    QWidget* m_folderBox = nullptr;
    QLabel* m_folderLabel = nullptr;
    QPushButton* m_useFolderButton = nullptr;
    QPushButton* m_chooseAnotherButton = nullptr;
    QPushButton* m_addWebsiteButton = nullptr;
    ReadinessPanel* m_readiness = nullptr;
};

} // namespace larkspire
