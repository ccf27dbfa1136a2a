#include "ui/WindowState.h"

namespace larkspire {

void WindowState::setSelectedProject(std::optional<QUuid> id)
{
    if (selectedProjectValue == id)
        return;
    selectedProjectValue = id;
    emit selectedProjectChanged();
}

void WindowState::setSelectedPage(std::optional<QUuid> id)
{
    if (selectedPageValue == id)
        return;
    selectedPageValue = id;
    emit selectedPageChanged();
}

void WindowState::setSelectedSeverity(std::optional<Finding::Severity> severity)
{
    if (selectedSeverityValue == severity)
        return;
    selectedSeverityValue = severity;
    emit selectedSeverityChanged();
}

void WindowState::setShowCombined(bool show)
{
    if (showCombinedValue == show)
        return;
    showCombinedValue = show;
    emit showCombinedChanged();
}

void WindowState::setCombinedSelection(QSet<QUuid> ids)
{
    if (combinedSelectionValue == ids)
        return;
    combinedSelectionValue = std::move(ids);
    emit combinedSelectionChanged();
}

} // namespace larkspire
