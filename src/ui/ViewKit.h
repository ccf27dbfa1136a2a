#pragma once

#include "ui/Appearance.h"
#include "ui/Icons.h"

#include <QColor>
#include <QLabel>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class QAbstractButton;
class QComboBox;

// Labels that show their text literally, and the in-place updates that keep a widget untouched
// when its shown value does not change. The pieces of a view's layout are in Layouts.h, the
// disclosure group in Disclosure.h, text styles in Appearance.h and symbols in Icons.h.
namespace larkspire::viewkit {

// Text from pages and models can be a megabyte long; a label shows at most this many characters
// (then "…"), so that laying it out costs little; the tooltip carries more.
inline constexpr qsizetype shownTextLimit = 3000;
QString shownText(const QString& text);

// Whether the reader can select a label's text to copy it (addresses, model text, details and evidence).
enum class Selectable { no, yes };

// A label that shows `text` as the characters it holds (text from pages, models and files is
// never read as markup), wrapping at the width it is given. Selectable text is selected with the
// mouse; the label is no Tab stop, since it shows no focus frame.
QLabel* label(const QString& text, appearance::TextStyle style, QWidget* parent,
              Selectable selectable = Selectable::no);
QLabel* secondaryLabel(const QString& text, appearance::TextStyle style, QWidget* parent,
                       Selectable selectable = Selectable::no);
QLabel* colouredLabel(const QString& text, appearance::TextStyle style, const QColor& colour, QWidget* parent,
                      Selectable selectable = Selectable::no);
// A red, selectable line for an error, hidden until syncMessage() gives it one.
QLabel* errorLabel(const QString& objectName, QWidget* parent);
// Sets the label's text through shownText(), each line in a bidirectional isolate (text::isolated).
void setShownText(QLabel* label, const QString& text);
// A symbol (Icons.h) followed by wrapping text, both in one colour.
QWidget* symbolLine(Symbol symbol, const QString& text, appearance::TextStyle style, const QColor& colour,
                    QWidget* parent);

// Updates only when the shown value differs, so that nothing redraws or moves for nothing.
void syncText(QLabel* label, const QString& text);
void syncText(QAbstractButton* button, const QString& text);
void syncVisible(QWidget* widget, bool visible);
void syncEnabled(QWidget* widget, bool enabled);
// Shows `message` in the label, or hides the label when there is none.
void syncMessage(QLabel* label, const std::optional<QString>& message);

// Shows the entry whose data equals `value`, or no entry when none does; signals blocked.
void syncComboValue(QComboBox* box, const QString& value);
// Replaces the entries when they differ (texts and data), keeping the signals blocked.
void syncComboEntries(QComboBox* box, const QList<std::pair<QString, QString>>& entries);

} // namespace larkspire::viewkit
