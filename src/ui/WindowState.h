#pragma once

#include "audit/Finding.h"

#include <QObject>
#include <QSet>
#include <QUuid>

#include <optional>

namespace larkspire {

// The selection state of one window, shared by the columns and the detail views. Each field
// has its own change signal, emitted only when the value really changes. The rules that tie
// fields together (a new project selects its first page and leaves the project review) live
// in MainWindow, which listens to selectedProjectChanged.
class WindowState : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    std::optional<QUuid> selectedProject() const { return m_selectedProject; }
    std::optional<QUuid> selectedPage() const { return m_selectedPage; }
    // The technical findings filter of the page view; none shows every severity.
    std::optional<Finding::Severity> selectedSeverity() const { return m_selectedSeverity; }
    // The detail area shows the project review instead of the page.
    bool showCombined() const { return m_showCombined; }
    // Pages chosen for the project-wide review.
    const QSet<QUuid>& combinedSelection() const { return m_combinedSelection; }

    void setSelectedProject(std::optional<QUuid> id);
    void setSelectedPage(std::optional<QUuid> id);
    void setSelectedSeverity(std::optional<Finding::Severity> severity);
    void setShowCombined(bool show);
    void setCombinedSelection(QSet<QUuid> ids);

signals:
    void selectedProjectChanged();
    void selectedPageChanged();
    void selectedSeverityChanged();
    void showCombinedChanged();
    void combinedSelectionChanged();

private:
    std::optional<QUuid> m_selectedProject;
    std::optional<QUuid> m_selectedPage;
    std::optional<Finding::Severity> m_selectedSeverity;
    bool m_showCombined = false;
    QSet<QUuid> m_combinedSelection;
};

} // namespace larkspire
