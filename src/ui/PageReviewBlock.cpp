/*
 * Builds the local AI review block: a progress row, an error label, a note for when no review is
 * saved, a container for the saved review and a standing caption. The view lays out the saved
 * review itself and must call addTaskHeading, then add its own task list, then call addPageText.
 * The show methods write to widgets those two calls create, so they are only usable afterwards.
 * showSaved swaps the empty note and the saved container; the other show methods update text and
 * visibility in place.
 */
#include "ui/PageReviewBlock.h"

#include "ui/Disclosure.h"
#include "ui/ViewKit.h"

#include <QVBoxLayout>

namespace larkspire {

using appearance::TextStyle;

PageReviewBlock::PageReviewBlock(QWidget* parent)
    : TitledBlock(QStringLiteral("Local AI analysis — manual only"), 12, parent)
{
    setObjectName(QStringLiteral("reviewBox"));
    m_progress = viewkit::progressRow(QStringLiteral("Analysing locally — first run may take several minutes…"), this);
    column()->addWidget(m_progress);
    m_errorLabel = viewkit::errorLabel(QStringLiteral("aiError"), this);
    column()->addWidget(m_errorLabel);
    m_emptyLabel = viewkit::secondaryLabel(
        QStringLiteral("No AI analysis saved for this page. Use Run Full Analysis above."), TextStyle::body, this);
    column()->addWidget(m_emptyLabel);
    // An empty container here; the view gives it its layout and content through savedReview().
    m_saved = new QWidget(this);
    column()->addWidget(m_saved);
    column()->addWidget(
        viewkit::secondaryLabel(QStringLiteral("AI output is advisory and may be incorrect. This does not measure "
                                               "actual ChatGPT or Google AI search visibility."),
                                TextStyle::caption, this));
}

void PageReviewBlock::addTaskHeading(QVBoxLayout* saved)
{
    saved->addWidget(viewkit::secondaryLabel(QStringLiteral("Tasks persist when you reanalyse. Recommendations no "
                                                            "longer returned are labelled 'Not in latest analysis'."),
                                             TextStyle::caption, m_saved));
    // Starts empty until showTaskCounts fills it.
    m_taskCountLabel = viewkit::label(QString(), TextStyle::subheadline, m_saved);
    m_taskCountLabel->setObjectName(QStringLiteral("taskCount"));
    appearance::setBold(m_taskCountLabel);
    saved->addWidget(m_taskCountLabel);
}

void PageReviewBlock::addPageText(QVBoxLayout* saved)
{
    // Parented to the saved review, so it shows and hides with it.
    m_pageTextGroup = new viewkit::Disclosure(QStringLiteral("View saved page text used for analysis"), m_saved);
    m_pageTextGroup->setObjectName(QStringLiteral("pageTextGroup"));
    m_pageTextLabel
        = viewkit::label(QString(), TextStyle::caption, m_pageTextGroup->content(), viewkit::Selectable::yes);
    m_pageTextLabel->setObjectName(QStringLiteral("pageText"));
    m_pageTextGroup->contentLayout()->addWidget(m_pageTextLabel);
    saved->addWidget(m_pageTextGroup);
}

void PageReviewBlock::showSaved(bool saved)
{
    // Exactly one of the empty note and the saved review is visible.
    viewkit::syncVisible(m_emptyLabel, !saved);
    viewkit::syncVisible(m_saved, saved);
}

void PageReviewBlock::showTaskCounts(const QList<WorkItem>& items)
{
    int outstanding = 0;
    int completed = 0;
    for (const WorkItem& item : items) {
        // Dismissed tasks count in neither total; every status other than completed or dismissed
        // counts as outstanding. For example, one completed, one dismissed and two other tasks
        // give "2 outstanding • 1 completed".
        if (item.status == WorkItem::Status::completed)
            ++completed;
        else if (item.status != WorkItem::Status::dismissed)
            ++outstanding;
    }
    viewkit::syncText(m_taskCountLabel,
                      QStringLiteral("%1 outstanding • %2 completed").arg(outstanding).arg(completed));
}

void PageReviewBlock::showPageText(const std::optional<QString>& text)
{
    // With no saved text, the whole disclosure hides and the label is cleared to an empty string.
    viewkit::syncVisible(m_pageTextGroup, text.has_value());
    viewkit::syncText(m_pageTextLabel, text.value_or(QString()));
}

} // namespace larkspire
