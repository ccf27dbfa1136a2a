#pragma once

#include <QWidget>

namespace larkspire {

// The detail area with nothing to show: an invitation to create a project or pick a page.
class EmptyStateView : public QWidget
{
    Q_OBJECT
public:
    explicit EmptyStateView(QWidget* parent = nullptr);
};

} // namespace larkspire
