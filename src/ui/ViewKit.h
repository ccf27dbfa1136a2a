#pragma once

#include "core/Json.h"
#include "ui/Appearance.h"
#include "ui/Icons.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QBoxLayout;
class QComboBox;
class QFrame;
class QGroupBox;
class QLayout;
class QToolButton;
class QVBoxLayout;

// Building blocks shared by the page view and the project review view: the text styles, labels
// that show their text literally, titled boxes, disclosure groups, tinted symbols and the
// in-place updates that keep a widget untouched when its shown value does not change.
namespace larkspire::viewkit {

using TextStyle = appearance::TextStyle;

// Text from pages and models can be a megabyte long; a label shows at most this many characters
// (then "…"), so that laying it out costs little; the tooltip carries more.
inline constexpr qsizetype shownTextLimit = 3000;
QString shownText(const QString& text);

// A label that shows `text` as the characters it holds (text from pages, models and files is
// never read as markup), wrapping at the width it is given. Selectable text is selected with the
// mouse; the label is no Tab stop, since it shows no focus frame.
QLabel* label(const QString& text, TextStyle style, QWidget* parent, bool selectable = false);
QLabel* secondaryLabel(const QString& text, TextStyle style, QWidget* parent, bool selectable = false);
QLabel* colouredLabel(const QString& text, TextStyle style, const QColor& colour, QWidget* parent,
                      bool selectable = false);
void setBold(QLabel* label);
// Sets the label's text through shownText().
void setShownText(QLabel* label, const QString& text);

// Updates only when the shown value differs, so that nothing redraws or moves for nothing.
void syncText(QLabel* label, const QString& text);
void syncText(QAbstractButton* button, const QString& text);
void syncVisible(QWidget* widget, bool visible);
void syncEnabled(QWidget* widget, bool enabled);
// Shows `message` in the label, or hides the label when there is none.
void syncMessage(QLabel* label, const std::optional<QString>& message);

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
    QWidget* block;
    bool wasHidden;
    QPointer<QWidget> focus;
};

// A sunken line across (horizontal) or down (vertical).
QFrame* divider(Qt::Orientation orientation, QWidget* parent);

// A busy bar followed by secondary text (put into `*words` when given).
QWidget* progressRow(const QString& text, QWidget* parent, QLabel** words = nullptr);

// A titled group box whose content is a left-aligned column as wide as the box.
QGroupBox* groupBox(const QString& title, int spacing, QWidget* parent, QVBoxLayout** content);

// A symbol (Icons.h) followed by wrapping text, both in one colour.
QWidget* symbolLine(Symbol symbol, const QString& text, TextStyle style, const QColor& colour, QWidget* parent);

// A disclosure group: a flat arrow button with the label that opens and closes the content
// below it. Closed at first.
class Disclosure : public QWidget
{
    Q_OBJECT
public:
    Disclosure(const QString& title, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QString title() const;
    bool isOpen() const;
    void setOpen(bool open);
    QToolButton* toggleButton() const { return toggle; }
    QWidget* content() const { return body; }
    QVBoxLayout* contentLayout() const { return bodyLayout; }

private:
    QToolButton* toggle = nullptr;
    QWidget* body = nullptr;
    QVBoxLayout* bodyLayout = nullptr;
};

// For a text longer than a label shows: a disclosure "Show full text", closed, whose read-only
// text field is made and filled only when it is first opened.
QWidget* fullTextDisclosure(const QString& text, QWidget* parent);

// Shows the entry whose data equals `value`, or no entry when none does; signals blocked.
void syncComboValue(QComboBox* box, const QString& value);
// Replaces the entries when they differ (texts and data), keeping the signals blocked.
void syncComboEntries(QComboBox* box, const QList<std::pair<QString, QString>>& entries);

} // namespace larkspire::viewkit
