/*
 * Derives the window's text fonts from a base font and provides label helpers for weight, colour
 * and literal text. For each TextStyle, font picks a size factor, a floor and sometimes a weight,
 * and leaves the sizing to scaled. scaled keeps whichever of point size or pixel size the base
 * font uses.
 */
#include "ui/Appearance.h"

#include <QLabel>

#include <algorithm>

namespace larkspire::appearance {

namespace {

// A 13 pt base with factor 0.88 and floor 7.5 gives 11.44 pt, and an 8 pt base gives 7.04, which
// is raised to 7.5. A pixel-sized base reports no point size, so it takes the second branch, where
// the floor is truncated and 7.5 becomes 7.
QFont scaled(const QFont& base, double factor, double minimum)
{
    QFont font = base;
    if (base.pointSizeF() > 0)
        font.setPointSizeF(std::max(minimum, base.pointSizeF() * factor));
    else
        font.setPixelSize(std::max(int(minimum), int(base.pixelSize() * factor)));
    return font;
}

} // namespace

QFont font(TextStyle style, const QFont& base)
{
    auto weighted = [](QFont font, QFont::Weight weight) {
        font.setWeight(weight);
        return font;
    };
    switch (style) {
    case TextStyle::largeTitle:
        return weighted(scaled(base, 2.0, 14), QFont::Bold);
    case TextStyle::title2:
        return weighted(scaled(base, 1.45, 11), QFont::Bold);
    case TextStyle::title3:
        return weighted(scaled(base, 1.25, 10), QFont::Bold);
    case TextStyle::headline:
        return weighted(scaled(base, 1.1, 9), QFont::DemiBold);
    case TextStyle::subheadline:
        return scaled(base, 0.95, 7.5);
    case TextStyle::body:
        return base;
    case TextStyle::caption:
        return scaled(base, 0.88, 7.5);
    case TextStyle::smallCaption:
        return scaled(base, 0.8, 7);
    case TextStyle::columnTitle:
        return weighted(scaled(base, 1.15, 9), QFont::DemiBold);
    }
    // Reached only for a value outside the listed styles, and it returns the base font unchanged.
    return base;
}

void setBold(QLabel* label)
{
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
}

QColor secondaryColour(const QPalette& palette)
{
    // The Active colour group is read whatever state the widget is in, and alpha 0.6 blends the
    // text toward what lies behind it.
    QColor colour = palette.color(QPalette::Active, QPalette::WindowText);
    colour.setAlphaF(0.6);
    return colour;
}

QColor orange()
{
    return QColor(0xD9, 0x6C, 0x00);
}
QColor red()
{
    return QColor(0xD0, 0x2B, 0x20);
}
QColor green()
{
    return QColor(0x2A, 0x9D, 0x46);
}

void makePlain(QLabel* label)
{
    label->setTextFormat(Qt::PlainText);
    label->setOpenExternalLinks(false);
}

void setTextColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    label->setPalette(palette);
}

QString plainToolTip(const QString& text)
{
    // Empty text gives an empty string, which sets no tooltip instead of an empty paragraph.
    if (text.isEmpty())
        return {};
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace larkspire::appearance
