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
constexpr int projectIDRole = Qt::UserRole;
}

RestoreProjectsSheet::RestoreProjectsSheet(ProjectStore& projectStore, QWidget* parent)
    : Sheet(QStringLiteral("Restore Removed Projects"), 520, 12, Qt::AlignLeft, parent)
    , store(projectStore)
{
    setObjectName(QStringLiteral("restoreProjectsSheet"));
    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("removedProjectsList"));
    list->setMinimumHeight(160);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    for (const auto& detached : store.detachedProjects()) {
        // Names and folders come from files on disk: shown as plain text only (list items are).
        auto* item = new QListWidgetItem(QStringLiteral("%1\n%2 · changed %3")
                                             .arg(detached.project.name, QDir::toNativeSeparators(detached.folder),
                                                  QLocale::system().toString(detached.changed, QLocale::ShortFormat)),
                                         list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setData(projectIDRole, detached.project.id);
    }
    body()->addWidget(list);

    message = new QLabel(this);
    message->setObjectName(QStringLiteral("restoreMessage"));
    appearance::makePlain(message);
    message->setWordWrap(true);
    message->setFont(appearance::font(appearance::TextStyle::caption, font()));
    message->setText(
        list->count() == 0
            ? QStringLiteral("No removed projects are left in the projects folder.")
            : QStringLiteral("Checked projects return to the list with their pages, results, tasks and notes."));
    body()->addWidget(message);

    QPushButton* restore = addButtons(QStringLiteral("Restore"), Qt::AlignRight);
    restore->setObjectName(QStringLiteral("restoreButton"));
    connect(restore, &QPushButton::clicked, this, &RestoreProjectsSheet::restoreChecked);
    connect(list, &QListWidget::itemChanged, this, &RestoreProjectsSheet::updateButton);
    updateButton();
}

void RestoreProjectsSheet::updateButton()
{
    bool any = false;
    for (int row = 0; row < list->count(); ++row)
        any = any || list->item(row)->checkState() == Qt::Checked;
    actionButton()->setEnabled(any);
}

void RestoreProjectsSheet::restoreChecked()
{
    std::optional<QUuid> last;
    for (int row = list->count() - 1; row >= 0; --row) {
        if (list->item(row)->checkState() != Qt::Checked)
            continue;
        const QUuid id = list->item(row)->data(projectIDRole).toUuid();
        try {
            store.restoreProject(id);
        } catch (const Error& error) {
            message->setText(QStringLiteral("Could not restore project: ") + error.description());
            if (isVisible())
                fitHeight();
            continue;
        }
        last = id;
        delete list->takeItem(row);
    }
    if (last)
        emit restored(*last);
    updateButton();
    // What could not be restored stays listed, checked, with the reason.
    if (actionButton()->isEnabled() == false || list->count() == 0)
        accept();
}

} // namespace larkspire
