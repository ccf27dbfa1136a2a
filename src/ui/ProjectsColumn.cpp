#include "ui/ProjectsColumn.h"

#include "ui/Layouts.h"

#include "ui/Appearance.h"
#include "ui/ClampedLabel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace larkspire {

namespace {

// Rows as wide as the column, whatever the name's length, so long names are elided rather
// than scrolled; a little taller than the text for an easy target.
class SidebarRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QSize natural = QStyledItemDelegate::sizeHint(option, index);
        return {1, natural.height() + 8};
    }
};

// A held-down arrow key repeats about 30 times a second, faster than a page of many tasks is
// built. Repeats that arrive while the window is busy are added up and the list moves once,
// to the row they lead to, so that only the last selection builds its page.
class RepeatedArrows : public QObject
{
public:
    explicit RepeatedArrows(QListView* list)
        : QObject(list)
        , list(list)
    { }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat() || key->modifiers() != Qt::NoModifier
            || (key->key() != Qt::Key_Down && key->key() != Qt::Key_Up) || !list->model())
            return false;
        steps += key->key() == Qt::Key_Down ? 1 : -1;
        if (!scheduled) {
            scheduled = true;
            QTimer::singleShot(0, this, &RepeatedArrows::move);
        }
        return true;
    }

private:
    void move()
    {
        scheduled = false;
        if (steps == 0)
            return;
        const int rows = list->model()->rowCount(list->rootIndex());
        const int from = list->currentIndex().isValid() ? list->currentIndex().row() : (steps > 0 ? -1 : rows);
        const int to = std::clamp(from + steps, 0, rows - 1);
        steps = 0;
        if (rows > 0 && to != list->currentIndex().row())
            list->setCurrentIndex(list->model()->index(to, 0, list->rootIndex()));
    }

    QListView* list;
    int steps = 0;
    bool scheduled = false;
};

} // namespace

QToolButton* makeToolbarButton(const QString& toolTip, const QString& objectName, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setAutoRaise(true);
    button->setIconSize(QSize(16, 16));
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

QWidget* makeColumnHeader(QLabel* title, const QList<QToolButton*>& buttons, QWidget* parent)
{
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(10, 8, 6, 6);
    row->setSpacing(2);
    title->setParent(header);
    appearance::makePlain(title);
    title->setFont(appearance::font(appearance::TextStyle::columnTitle, title->font()));
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(title, 1);
    for (QToolButton* button : buttons) {
        button->setParent(header);
        row->addWidget(button);
    }
    header->setMinimumHeight(38);
    return header;
}

QListView* makeColumnList(const QString& objectName, const QString& accessibleName, QWidget* parent)
{
    auto* list = new QListView(parent);
    list->setObjectName(objectName);
    list->setAccessibleName(accessibleName);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->installEventFilter(new RepeatedArrows(list));
    return list;
}

ProjectsColumn::ProjectsColumn(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("projectsColumn"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    newProject = makeToolbarButton(QStringLiteral("New website project"), QStringLiteral("newProjectButton"), this);
    renameProject = makeToolbarButton(QStringLiteral("Rename project"), QStringLiteral("renameProjectButton"), this);
    removeProject = makeToolbarButton(QStringLiteral("Remove project"), QStringLiteral("removeProjectButton"), this);
    auto* title = new QLabel(QStringLiteral("Websites"));
    title->setObjectName(QStringLiteral("projectsTitle"));
    column->addWidget(makeColumnHeader(title, {renameProject, removeProject, newProject}, this));

    listView = makeColumnList(QStringLiteral("projectsList"), QStringLiteral("Websites"), this);
    listView->setUniformItemSizes(true);
    listView->setTextElideMode(Qt::ElideRight);
    listView->setItemDelegate(new SidebarRowDelegate(listView));
    listView->setIconSize(QSize(16, 16));
    // A sidebar: the window's own background rather than a white list.
    QPalette sidebar = listView->palette();
    sidebar.setColor(QPalette::Base, sidebar.color(QPalette::Window));
    listView->setPalette(sidebar);
    column->addWidget(listView, 1);

    opening = viewkit::progressRow(QStringLiteral("Opening projects folder…"), this);
    opening->setObjectName(QStringLiteral("openingFolder"));
    opening->layout()->setContentsMargins(10, 6, 10, 6);
    opening->hide();
    column->addWidget(opening);

    auto* strip = new QFrame(this);
    strip->setObjectName(QStringLiteral("folderStrip"));
    strip->setFrameShape(QFrame::NoFrame);
    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    column->addWidget(separator);
    auto* lines = new QVBoxLayout(strip);
    lines->setContentsMargins(10, 10, 10, 10);
    lines->setSpacing(6);

    chooseFolder = new QPushButton(QStringLiteral("Choose projects folder…"), strip);
    chooseFolder->setObjectName(QStringLiteral("chooseFolderButton"));
    chooseFolder->setAutoDefault(false);
    lines->addWidget(chooseFolder, 0, Qt::AlignLeft);

    hint = new QLabel(QStringLiteral("Choose a folder before creating projects"), strip);
    hint->setObjectName(QStringLiteral("folderHint"));
    appearance::makePlain(hint);
    hint->setWordWrap(true);
    hint->setFont(appearance::font(appearance::TextStyle::caption, font()));
    appearance::setTextColour(hint, appearance::orange());
    lines->addWidget(hint);

    path = new ClampedLabel(2, strip, Qt::ElideMiddle);
    path->setObjectName(QStringLiteral("folderPath"));
    path->setFont(appearance::font(appearance::TextStyle::smallCaption, font()));
    path->setTextColour(appearance::secondaryColour(palette()));
    lines->addWidget(path);

    storageError = new QLabel(strip);
    storageError->setObjectName(QStringLiteral("storageError"));
    appearance::makePlain(storageError);
    storageError->setWordWrap(true);
    storageError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    storageError->setFont(appearance::font(appearance::TextStyle::caption, font()));
    appearance::setTextColour(storageError, appearance::red());
    lines->addWidget(storageError);

    column->addWidget(strip);
    // Narrow windows take width from the list columns first; the detail column needs it more.
    setMinimumWidth(150);
}

} // namespace larkspire
