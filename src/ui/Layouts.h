#pragma once

#include <QGroupBox>
#include <QPointer>
#include <QString>
#include <QWidget>

class QFrame;
class QLabel;
class QLayout;
class QProgressBar;
class QVBoxLayout;

// The pieces a view's layout is built from, and the helpers that rebuild a part of it.
namespace larkspire::viewkit {

// Removes and deletes every item of the layout (widgets and nested layouts).
void clearLayout(QLayout* layout);

// Hides `block` while its widgets are replaced and shows it again at the end of the scope. Showing
// a widget in a shown column lays out every layout above it at once, so adding 200 cards one by
// one laid out the whole column 200 times; hidden, it is laid out once. Keyboard focus inside the
// block comes back afterwards, without scrolling the view to another widget meanwhile.
class QuietRebuild
{
public:
    explicit QuietRebuild(QWidget* block);
    ~QuietRebuild();
    QuietRebuild(const QuietRebuild&) = delete;
    QuietRebuild& operator=(const QuietRebuild&) = delete;

private:
    QWidget* m_block;
    bool m_wasHidden;
    QPointer<QWidget> m_focus;
};

// A sunken line across (horizontal) or down (vertical).
QFrame* divider(Qt::Orientation orientation, QWidget* parent);

// A thin bar that moves for as long as it is shown, for work of unknown length.
QProgressBar* busyBar(QWidget* parent);

// A busy bar followed by secondary text (put into `*words` when given).
QWidget* progressRow(const QString& text, QWidget* parent, QLabel** words = nullptr);

// One block of a view: a titled group box whose content is a left-aligned column as wide as the box.
class TitledBlock : public QGroupBox
{
    Q_OBJECT
public:
    TitledBlock(const QString& title, int spacing, QWidget* parent);
    QVBoxLayout* column() const { return m_column; }

private:
    QVBoxLayout* m_column = nullptr;
};

} // namespace larkspire::viewkit
