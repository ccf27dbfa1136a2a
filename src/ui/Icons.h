#pragma once

#include <QColor>
#include <QIcon>

class QFont;
class QLabel;
class QWidget;

namespace larkspire {

// The window's symbols. Where the desktop theme has a fitting freedesktop icon it is used;
// otherwise (and for the symbols that carry a colour of their own) one of our small SVG
// icons is drawn in the given colour at whatever size and pixel ratio is asked for.
enum class Symbol {
    folder,
    plus,
    pencil,
    trash,
    stack,
    checkmarkCircle,
    folderBadgePlus,
    // The marks of the analysis summary and of error lines, always in their meaning's colour.
    checkmark,
    checkmarkCircleFill,
    triangle,
    triangleFill
};

QIcon symbolIcon(Symbol symbol, const QColor& colour);
// Our own drawing only, never the theme's (for symbols tinted to carry meaning).
QIcon ownSymbolIcon(Symbol symbol, const QColor& colour);
QIcon applicationIcon();

// A symbol of our own drawing, as tall as the capitals of `font`, in a label as tall as a line of
// it, to stand before a line of text in that font.
QLabel* symbolLabel(Symbol symbol, const QColor& colour, const QFont& font, QWidget* parent);

} // namespace larkspire
