/*
 * Builds the left column: a header with a title and three tool buttons, the project list, an
 * opening-folder progress row, and a bottom strip with the folder button, hint, path and storage
 * error. The free functions build header and list parts that other columns can share. Every list
 * from makeColumnList carries two event filters: RepeatedArrows folds held-arrow repeats into one
 * move, and KeepSelection swallows clicks on empty space so the single selection survives. The
 * column only builds widgets; filling and wiring them is left to whoever holds the accessors.
 */
#include "ui/ProjectsColumn.h"

#include "ui/Layouts.h"

#include "ui/Appearance.h"
#include "ui/ClampedLabel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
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
        // A width of 1 stops long names from asking for more width than the column has. The height
        // gets 8 extra, so a natural 18 becomes 26.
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
        , m_list(list)
    { }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only plain Up and Down auto-repeats are gathered. A first press, a modified key, other
        // keys, and any key on a list with no model reach the list as usual.
        if (!key->isAutoRepeat() || key->modifiers() != Qt::NoModifier
            || (key->key() != Qt::Key_Down && key->key() != Qt::Key_Up) || !m_list->model())
            return false;
        // Down adds a step and Up removes one. For example, five Down repeats and one Up leave
        // m_steps at 4.
        m_steps += key->key() == Qt::Key_Down ? 1 : -1;
        if (!m_scheduled) {
            m_scheduled = true;
            // A zero-delay timer calls move once the event loop is free, after every queued repeat
            // has been counted. m_scheduled keeps it to one pending call.
            QTimer::singleShot(0, this, &RepeatedArrows::move);
        }
        // Eating the key stops the list from moving one row per repeat.
        return true;
    }

private:
    void move()
    {
        m_scheduled = false;
        if (m_steps == 0)
            return;
        const int rows = m_list->model()->rowCount(m_list->rootIndex());
        // With no current row, moving down starts just above row 0 and moving up just below the
        // last row, so one step lands on the first or last row.
        const int from = m_list->currentIndex().isValid() ? m_list->currentIndex().row() : (m_steps > 0 ? -1 : rows);
        // Keeps the target inside the list. For example, with 10 rows, current row 8 and 4 steps,
        // 12 clamps to 9.
        const int to = std::clamp(from + m_steps, 0, rows - 1);
        // Cleared before the move, so repeats counted after it start again from zero.
        m_steps = 0;
        // Nothing moves when the list is empty or the target is already the current row.
        if (rows > 0 && to != m_list->currentIndex().row())
            m_list->setCurrentIndex(m_list->model()->index(to, 0, m_list->rootIndex()));
    }

    QListView* m_list;
    int m_steps = 0;
    bool m_scheduled = false;
};

// A click below the last row, or anywhere without a row, leaves the selection alone: a single-selection
// list would clear it, and with it what the window shows of the selected project or page.
class KeepSelection : public QObject
{
public:
    explicit KeepSelection(QListView* list)
        : QObject(list)
        , m_list(list)
    { }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            // Swallows a press, release or double-click only when no row is under the pointer; on
            // a row the event goes through.
            return !m_list->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).isValid();
        default:
            return false;
        }
    }

private:
    QListView* m_list;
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
    // Reparenting makes the header own the title and buttons, wherever they were created.
    title->setParent(header);
    appearance::makePlain(title);
    title->setFont(appearance::font(appearance::TextStyle::columnTitle, title->font()));
    // An ignored horizontal size lets the title shrink below its text width, so the buttons keep
    // their room in a narrow column.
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
    // Key events go to the list itself and mouse events to its viewport, hence the two install
    // points. Both filters are children of the list and are deleted with it.
    list->installEventFilter(new RepeatedArrows(list));
    list->viewport()->installEventFilter(new KeepSelection(list));
    return list;
}

ProjectsColumn::ProjectsColumn(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("projectsColumn"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_newButton = makeToolbarButton(QStringLiteral("New website project"), QStringLiteral("newProjectButton"), this);
    m_renameButton = makeToolbarButton(QStringLiteral("Rename project"), QStringLiteral("renameProjectButton"), this);
    m_removeButton = makeToolbarButton(QStringLiteral("Remove project"), QStringLiteral("removeProjectButton"), this);
    auto* title = new QLabel(QStringLiteral("Websites"));
    title->setObjectName(QStringLiteral("projectsTitle"));
    // Buttons sit in this order at the right of the title, with New last.
    column->addWidget(makeColumnHeader(title, {m_renameButton, m_removeButton, m_newButton}, this));

    m_list = makeColumnList(QStringLiteral("projectsList"), QStringLiteral("Websites"), this);
    // Uniform sizes let the view measure one row and reuse that height for every row.
    m_list->setUniformItemSizes(true);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->setItemDelegate(new SidebarRowDelegate(m_list));
    m_list->setIconSize(QSize(16, 16));
    // A sidebar: the window's own background rather than a white list.
    QPalette sidebar = m_list->palette();
    // Base is the list's background colour, so copying Window into it blends the list into the
    // column.
    sidebar.setColor(QPalette::Base, sidebar.color(QPalette::Window));
    m_list->setPalette(sidebar);
    column->addWidget(m_list, 1);

    m_openingIndicator = viewkit::progressRow(QStringLiteral("Opening projects folder…"), this);
    m_openingIndicator->setObjectName(QStringLiteral("openingFolder"));
    m_openingIndicator->layout()->setContentsMargins(10, 6, 10, 6);
    m_openingIndicator->hide();
    column->addWidget(m_openingIndicator);

    auto* strip = new QFrame(this);
    strip->setObjectName(QStringLiteral("folderStrip"));
    strip->setFrameShape(QFrame::NoFrame);
    // The separator goes into the column above the strip, not inside the strip.
    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    column->addWidget(separator);
    auto* lines = new QVBoxLayout(strip);
    lines->setContentsMargins(10, 10, 10, 10);
    lines->setSpacing(6);

    m_chooseFolderButton = new QPushButton(QStringLiteral("Choose projects folder…"), strip);
    m_chooseFolderButton->setObjectName(QStringLiteral("chooseFolderButton"));
    m_chooseFolderButton->setAutoDefault(false);
    lines->addWidget(m_chooseFolderButton, 0, Qt::AlignLeft);

    m_hintLabel = new QLabel(QStringLiteral("Choose a folder before creating projects"), strip);
    m_hintLabel->setObjectName(QStringLiteral("folderHint"));
    appearance::makePlain(m_hintLabel);
    m_hintLabel->setWordWrap(true);
    m_hintLabel->setFont(appearance::font(appearance::TextStyle::caption, font()));
    appearance::setTextColour(m_hintLabel, appearance::orange());
    lines->addWidget(m_hintLabel);

    // Middle elision keeps both the start and the end of a long path visible.
    m_pathLabel = new ClampedLabel(2, strip, Qt::ElideMiddle);
    m_pathLabel->setObjectName(QStringLiteral("folderPath"));
    m_pathLabel->setFont(appearance::font(appearance::TextStyle::smallCaption, font()));
    m_pathLabel->setTextColour(appearance::secondaryColour(palette()));
    lines->addWidget(m_pathLabel);

    m_storageErrorLabel = new QLabel(strip);
    m_storageErrorLabel->setObjectName(QStringLiteral("storageError"));
    appearance::makePlain(m_storageErrorLabel);
    m_storageErrorLabel->setWordWrap(true);
    m_storageErrorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_storageErrorLabel->setFont(appearance::font(appearance::TextStyle::caption, font()));
    appearance::setTextColour(m_storageErrorLabel, appearance::red());
    lines->addWidget(m_storageErrorLabel);

    column->addWidget(strip);
    // Narrow windows take width from the list columns first; the detail column needs it more.
    setMinimumWidth(150);
}

} // namespace larkspire
