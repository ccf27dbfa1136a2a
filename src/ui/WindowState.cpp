/*
 * Setters for one window's selection state. Each compares the new value with the stored one and
 * returns early when they are equal, so its change signal fires only on a real change. A listener
 * that sets the same value again therefore causes no further signal.
 */
#include "ui/WindowState.h"

namespace larkspire {

void WindowState::setSelectedProject(std::optional<QUuid> id)
{
    // An empty optional and a set id compare unequal, so clearing the selection also emits.
    if (m_selectedProject == id)
        return;
    m_selectedProject = id;
    emit selectedProjectChanged();
}

void WindowState::setSelectedPage(std::optional<QUuid> id)
{
    if (m_selectedPage == id)
        return;
    m_selectedPage = id;
    emit selectedPageChanged();
}

void WindowState::setSelectedSeverity(std::optional<Finding::Severity> severity)
{
    if (m_selectedSeverity == severity)
        return;
    m_selectedSeverity = severity;
    emit selectedSeverityChanged();
}

void WindowState::setShowCombined(bool show)
{
    if (m_showCombined == show)
        return;
    m_showCombined = show;
    emit showCombinedChanged();
}

void WindowState::setCombinedSelection(QSet<QUuid> ids)
{
    // The sets are compared by their members, so the same ids in any order count as no change.
    if (m_combinedSelection == ids)
        return;
    m_combinedSelection = std::move(ids);
    emit combinedSelectionChanged();
}

} // namespace larkspire
