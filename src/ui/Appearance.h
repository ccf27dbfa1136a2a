#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QLabel;

namespace larkspire::appearance {

// Text styles of the window, scaled from the application font so that they follow the
// user's font size: caption and the smaller caption for secondary lines, title-2 for sheets.
QFont captionFont(const QFont& base);
QFont smallCaptionFont(const QFont& base);
QFont headlineFont(const QFont& base);
QFont sheetTitleFont(const QFont& base);
QFont columnTitleFont(const QFont& base);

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
