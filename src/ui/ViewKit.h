#pragma once

#include "core/Json.h"

#include <QColor>
#include <QFont>
#include <QLabel>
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

enum class TextStyle { largeTitle, title2, title3, headline, subheadline, body, caption, smallCaption };

QFont font(TextStyle style, const QFont& base);

// A label that shows `text` as the characters it holds (text from pages, models and files is
// never read as markup), wrapping at the width it is given.
QLabel* label(const QString& text, TextStyle style, QWidget* parent, bool selectable = false);
QLabel* secondaryLabel(const QString& text, TextStyle style, QWidget* parent, bool selectable = false);
QLabel* colouredLabel(const QString& text, TextStyle style, const QColor& colour, QWidget* parent,
                      bool selectable = false);
void setBold(QLabel* label);

// Updates only when the shown value differs, so that nothing redraws or moves for nothing.
void syncText(QLabel* label, const QString& text);
void syncText(QAbstractButton* button, const QString& text);
void syncVisible(QWidget* widget, bool visible);
void syncEnabled(QWidget* widget, bool enabled);
// Shows `message` in the label, or hides the label when there is none.
void syncMessage(QLabel* label, const std::optional<QString>& message);

// Removes and deletes every item of the layout (widgets and nested layouts).
void clearLayout(QLayout* layout);

// A sunken line across (horizontal) or down (vertical).
QFrame* divider(Qt::Orientation orientation, QWidget* parent);

// A busy bar followed by secondary text (put into `*words` when given).
QWidget* progressRow(const QString& text, QWidget* parent, QLabel** words = nullptr);

// A titled group box whose content is a left-aligned column as wide as the box.
QGroupBox* groupBox(const QString& title, int spacing, QWidget* parent, QVBoxLayout** content);

enum class Symbol { checkmark, checkmarkCircleFill, triangle, triangleFill };
QPixmap symbolPixmap(Symbol symbol, const QColor& colour, int side, qreal pixelRatio);

// A symbol followed by wrapping text, both in one colour.
QWidget* symbolLine(Symbol symbol, const QString& text, TextStyle style, const QColor& colour, QWidget* parent);

// Dates in the user's locale and time zone.
QString abbreviatedDate(Date date);          // "13 Dec 2026"
QString abbreviatedDateTime(Date date);      // "13 Dec 2026, 14:05"
QString defaultDateTime(Date date);          // the locale's short date and time

// A disclosure group: a flat arrow button with the label that opens and closes the content
// below it. Closed at first.
class Disclosure : public QWidget {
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

// Shows the entry whose data equals `value`, or no entry when none does; signals blocked.
void syncComboValue(QComboBox* box, const QString& value);
// Replaces the entries when they differ (texts and data), keeping the signals blocked.
void syncComboEntries(QComboBox* box, const QList<std::pair<QString, QString>>& entries);

} // namespace larkspire::viewkit
