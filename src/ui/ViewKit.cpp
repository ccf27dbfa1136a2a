/*
 * Builds labels that show text literally, capped in length, and the sync helpers that touch a
 * widget only when its shown value would change. Every label is made by label(), which sets its
 * font, wrapping and selection. Its text goes through setShownText, which caps the text, wraps it
 * in isolates and puts a longer cut into the tooltip. The sync functions compare against what the
 * widget already holds. The combo helpers block signals, so programmatic changes are not taken for
 * user choices.
 */
#include "ui/ViewKit.h"

#include "ui/WrappedLabel.h"

#include "core/Text.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QSignalBlocker>

namespace larkspire::viewkit {

QString shownText(const QString& text)
{
    // A text of up to 3000 code units passes through unchanged.
    if (text.size() <= shownTextLimit)
        return text;
    // The boundary finder reads its whole text first: hand it only what can be shown.
    return text::firstCharacters(text.left(4 * shownTextLimit), shownTextLimit) + QStringLiteral("…");
}

QLabel* label(const QString& text, appearance::TextStyle style, QWidget* parent, Selectable selectable)
{
    auto* result = new WrappedLabel(parent);
    appearance::makePlain(result);
    setShownText(result, text);
    result->setWordWrap(true);
    // A word longer than the column (an address, a model's run-on text) is cut at the edge
    // rather than widening the column past the window.
    result->setMinimumWidth(1);
    result->setMeasuredLazily(true);
    // The font is derived from the parent's font, or from a default QFont when there is no parent.
    result->setFont(appearance::font(style, parent ? parent->font() : QFont()));
    result->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (selectable == Selectable::yes) {
        result->setSelectableOnDemand(true);
        result->setCursor(Qt::IBeamCursor);
    }
    return result;
}

QLabel* secondaryLabel(const QString& text, appearance::TextStyle style, QWidget* parent, Selectable selectable)
{
    QLabel* result = label(text, style, parent, selectable);
    appearance::setTextColour(result, appearance::secondaryColour(result->palette()));
    return result;
}

QLabel* colouredLabel(const QString& text, appearance::TextStyle style, const QColor& colour, QWidget* parent,
                      Selectable selectable)
{
    QLabel* result = label(text, style, parent, selectable);
    appearance::setTextColour(result, colour);
    return result;
}

QLabel* errorLabel(const QString& objectName, QWidget* parent)
{
    QLabel* result = colouredLabel(QString(), appearance::TextStyle::body, appearance::red(), parent, Selectable::yes);
    result->setObjectName(objectName);
    result->hide();
    return result;
}

void setShownText(QLabel* label, const QString& text)
{
    const QString shown = shownText(text);
    label->setText(text::isolated(shown));
    // A tooltip is set only when shownText cut the text. It holds up to 12000 characters taken
    // from the first 48000 code units, four times what the label shows.
    label->setToolTip(
        shown.size() == text.size()
            ? QString()
            : appearance::plainToolTip(text::firstCharacters(text.left(16 * shownTextLimit), 4 * shownTextLimit)
                                       + QStringLiteral("…")));
}

QWidget* symbolLine(Symbol symbol, const QString& text, appearance::TextStyle style, const QColor& colour,
                    QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    QLabel* words = colouredLabel(text, style, colour, line);
    row->addWidget(symbolLabel(symbol, colour, words->font(), line), 0, Qt::AlignTop);
    row->addWidget(words, 1);
    return line;
}

void syncText(QLabel* label, const QString& text)
{
    // The label holds the isolated form written by setShownText. Comparing against that form as
    // well keeps an unchanged text from being set again.
    if (label->text() != text && label->text() != text::isolated(shownText(text)))
        setShownText(label, text);
}

void syncText(QAbstractButton* button, const QString& text)
{
    if (button->text() != text)
        button->setText(text);
}

void syncVisible(QWidget* widget, bool visible)
{
    // isHidden reads the widget's own flag. isVisible would also be false under a hidden parent,
    // which would call setVisible for nothing.
    if (widget->isHidden() == visible)
        widget->setVisible(visible);
}

void syncEnabled(QWidget* widget, bool enabled)
{
    if (widget->isEnabled() != enabled)
        widget->setEnabled(enabled);
}

void syncMessage(QLabel* label, const std::optional<QString>& message)
{
    syncText(label, message.value_or(QString()));
    syncVisible(label, message.has_value());
}

void syncComboValue(QComboBox* box, const QString& value)
{
    // findData gives -1 when no entry carries value, and setting -1 leaves the box with no entry
    // chosen.
    const int index = box->findData(value);
    if (box->currentIndex() != index) {
        const QSignalBlocker blocker(box);
        box->setCurrentIndex(index);
    }
}

void syncComboEntries(QComboBox* box, const QList<std::pair<QString, QString>>& entries)
{
    // The entries count as the same only when the count and every text and data string match, in
    // order.
    bool same = box->count() == entries.size();
    for (int i = 0; same && i < entries.size(); ++i)
        same = box->itemText(i) == entries[i].first && box->itemData(i).toString() == entries[i].second;
    if (same)
        return;
    const QSignalBlocker blocker(box);
    box->clear();
    for (const auto& [text, value] : entries)
        box->addItem(text, value);
    // After a rebuild no entry is chosen; syncComboValue can then pick one.
    box->setCurrentIndex(-1);
}

} // namespace larkspire::viewkit
