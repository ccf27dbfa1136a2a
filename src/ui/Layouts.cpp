/*
 * Holds the shared helpers that build a view's layout and rebuild parts of it. They empty a
 * layout, hide a block while its contents are replaced, and make dividers, busy bars, progress
 * rows and titled group boxes.
 */
#include "ui/Layouts.h"

#include "ui/Appearance.h"
#include "ui/ViewKit.h"

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace larkspire::viewkit {

void clearLayout(QLayout* layout)
{
    // takeAt(0) is called until it returns null, so items are taken from the front until the
    // layout is empty. Widgets are hidden at once so they leave the screen now, while deleteLater
    // waits for the event loop, so a widget whose own signal led here is not destroyed under its
    // caller.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* child = item->layout()) {
            // A nested layout is emptied first. It is its own layout item, so the delete below
            // then removes the nested layout itself.
            clearLayout(child);
        }
        delete item;
    }
}

QuietRebuild::QuietRebuild(QWidget* block)
    : m_block(block)
    , m_wasHidden(block->isHidden())
{
    // A block that was already hidden is left alone here and in the destructor, so the rebuild
    // never shows something the caller had hidden.
    if (m_wasHidden)
        return;
    QWidget* focused = QApplication::focusWidget();
    // Only focus inside the block is taken. It is remembered through a QPointer, so it reads null
    // if that widget is deleted by the rebuild.
    if (focused && block->isAncestorOf(focused)) {
        m_focus = focused;
        // Cleared rather than handed on: Qt would give it to the next widget and scroll there.
        focused->clearFocus();
    }
    block->hide();
}

QuietRebuild::~QuietRebuild()
{
    if (m_wasHidden)
        return;
    m_block->show();
    // Focus is given back only to a widget that survived the rebuild and is visible again.
    if (m_focus && m_focus->isVisible())
        m_focus->setFocus(Qt::OtherFocusReason);
}

QFrame* divider(Qt::Orientation orientation, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QProgressBar* busyBar(QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    // A range of 0 to 0 makes the bar indeterminate, so it keeps moving with no value to update.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(120);
    bar->setMaximumHeight(10);
    return bar;
}

QWidget* progressRow(const QString& text, QWidget* parent, QLabel** words)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(busyBar(row), 0, Qt::AlignVCenter);
    QLabel* line = secondaryLabel(text, appearance::TextStyle::body, row);
    // The text takes the stretch, so the bar stays at its fixed width on the left.
    layout->addWidget(line, 1);
    if (words)
        *words = line;
    return row;
}

// A lone "&" in a box title would mark a shortcut instead of showing.
TitledBlock::TitledBlock(const QString& title, int spacing, QWidget* parent)
    : QGroupBox(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")), parent)
{
    // The box's font is left alone: its content inherits it.
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(8, 8, 8, 8);
    m_column->setSpacing(spacing);
}

} // namespace larkspire::viewkit
