#pragma once

#include "projects/WorkItem.h"
#include "ui/Layouts.h"

#include <QList>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace larkspire {

namespace viewkit {
class Disclosure;
}

// The page's content review by the local model: its progress and error, then either a note that none is saved
// or the saved review with its recommendation tasks and the page text it read. The report's blocks and the task
// cards are the view's own (DetailView); this block gives them their place in the saved review.
class PageReviewBlock : public viewkit::TitledBlock
{
    Q_OBJECT
public:
    explicit PageReviewBlock(QWidget* parent);

    // The saved review, for the view to lay out; it adds the parts below in between.
    QWidget* savedReview() const { return m_saved; }
    // The tasks' note and count, in the saved review's column before the view's task list.
    void addTaskHeading(QVBoxLayout* saved);
    // The page text the model read, in the saved review's column after the task list.
    void addPageText(QVBoxLayout* saved);

    void showSaved(bool saved);
    void showTaskCounts(const QList<WorkItem>& items);
    void showPageText(const std::optional<QString>& text);

    QWidget* progressRow() const { return m_progress; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QLabel* taskCountLabel() const { return m_taskCountLabel; }
    viewkit::Disclosure* pageTextGroup() const { return m_pageTextGroup; }

private:
    QWidget* m_progress = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QWidget* m_saved = nullptr;
    QLabel* m_taskCountLabel = nullptr;
    viewkit::Disclosure* m_pageTextGroup = nullptr;
    QLabel* m_pageTextLabel = nullptr;
};

} // namespace larkspire
