#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QLabel;

namespace larkspire::appearance {

// The window's one set of text styles, scaled from the application font so that they follow
// the user's font size: the platform's standard styles, and the title of a list column.
enum class TextStyle { largeTitle, title2, title3, headline, subheadline, body, caption, smallCaption, columnTitle };
QFont font(TextStyle style, const QFont& base);
void setBold(QLabel* label);

// Secondary text: the palette's text colour, faded, so it reads on light and dark themes.
QColor secondaryColour(const QPalette& palette);
QColor orange();
QColor red();
QColor green();

// Makes a label show its text literally, whatever the text holds (names and addresses
// come from files and pages, never to be read as markup or links).
void makePlain(QLabel* label);
void setTextColour(QLabel* label, const QColor& colour);

// A tooltip that shows `text` literally: tooltips read markup by guessing, so the text is
// escaped and wrapped in a paragraph that keeps its spaces.
QString plainToolTip(const QString& text);

} // namespace larkspire::appearance
