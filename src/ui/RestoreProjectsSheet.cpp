/*
 * Lists the store's detached projects as checkable rows, each carrying its project id under
 * projectIDRole. Restore keeps its button in step with the check boxes through updateButton.
 * restoreChecked restores each checked row, removes the rows that succeed, and reports failures in
 * the message label. It emits restored once with the id of the last project it brought back, then
 * accepts the sheet only when nothing checked is left.
 */
#include "ui/RestoreProjectsSheet.h"

#include "core/Error.h"
#include "projects/ProjectStore.h"
#include "ui/Appearance.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace larkspire {

namespace {
// Item data role under which each row stores its project's QUuid.
constexpr int projectIDRole = Qt::UserRole;
}

RestoreProjectsSheet::RestoreProjectsSheet(ProjectStore& store, QWidget* parent)
    : Sheet(QStringLiteral("Restore Removed Projects"), 520, 12, Qt::AlignLeft, parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("restoreProjectsSheet"));
    m_projectList = new QListWidget(this);
    m_projectList->setObjectName(QStringLiteral("removedProjectsList"));
    m_projectList->setMinimumHeight(160);
    // Only the check state matters, so rows cannot be selected; the flags below also omit
    // selectability.
    m_projectList->setSelectionMode(QAbstractItemView::NoSelection);
    for (const auto& detached : m_store.detachedProjects()) {
        // Names and folders come from files on disk: shown as plain text only (list items are).
        auto* item = new QListWidgetItem(QStringLiteral("%1\n%2 · changed %3")
                                             .arg(detached.project.name, QDir::toNativeSeparators(detached.folder),
                                                  QLocale::system().toString(detached.changed, QLocale::ShortFormat)),
                                         m_projectList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setData(projectIDRole, detached.project.id);
    }
    body()->addWidget(m_projectList);

    m_messageLabel = new QLabel(this);
    m_messageLabel->setObjectName(QStringLiteral("restoreMessage"));
    appearance::makePlain(m_messageLabel);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setFont(appearance::font(appearance::TextStyle::caption, font()));
    // Chosen once, from the count at construction; restoring later does not change it.
    m_messageLabel->setText(
        m_projectList->count() == 0
            ? QStringLiteral("No removed projects are left in the projects folder.")
            : QStringLiteral("Checked projects return to the list with their pages, results, tasks and notes."));
    body()->addWidget(m_messageLabel);

    QPushButton* restore = addButtons(QStringLiteral("Restore"), Qt::AlignRight);
    restore->setObjectName(QStringLiteral("restoreButton"));
    connect(restore, &QPushButton::clicked, this, &RestoreProjectsSheet::restoreChecked);
    // itemChanged fires when a check box toggles, so the button tracks every check.
    connect(m_projectList, &QListWidget::itemChanged, this, &RestoreProjectsSheet::updateButton);
    // All rows start unchecked, so Restore starts disabled.
    updateButton();
}

void RestoreProjectsSheet::updateButton()
{
    bool any = false;
    for (int row = 0; row < m_projectList->count(); ++row)
        any = any || m_projectList->item(row)->checkState() == Qt::Checked;
    actionButton()->setEnabled(any);
}

void RestoreProjectsSheet::restoreChecked()
{
    std::optional<QUuid> last;
    // Walking from the bottom lets takeItem remove a row without shifting the rows still to visit.
    // For example, with rows 0 and 2 checked, 2 goes first and row 0 keeps its index.
    for (int row = m_projectList->count() - 1; row >= 0; --row) {
        if (m_projectList->item(row)->checkState() != Qt::Checked)
            continue;
        const QUuid id = m_projectList->item(row)->data(projectIDRole).toUuid();
        try {
            m_store.restoreProject(id);
        } catch (const Error& error) {
            // Each failure replaces the message, so only the reason for the topmost failing row
            // remains. That row stays checked.
            m_messageLabel->setText(QStringLiteral("Could not restore project: ") + error.description());
            if (isVisible())
                fitHeight();
            continue;
        }
        // Because the walk runs backwards, the id that remains is the restored row nearest the
        // top.
        last = id;
        // takeItem hands the item back to the caller, so it is deleted here.
        delete m_projectList->takeItem(row);
    }
    if (last)
        emit restored(*last);
    // Afterwards Restore is enabled only if some checked rows, meaning failed ones, are still
    // listed.
    updateButton();
    // What could not be restored stays listed, checked, with the reason.
    if (actionButton()->isEnabled() == false || m_projectList->count() == 0)
        accept();
}

} // namespace larkspire
