#include "ui/Appearance.h"

#include <QLabel>

#include <algorithm>

namespace larkspire::appearance {

namespace {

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

QFont captionFont(const QFont& base) { return scaled(base, 0.88, 7.5); }
QFont smallCaptionFont(const QFont& base) { return scaled(base, 0.8, 7); }

QFont headlineFont(const QFont& base)
{
    QFont font = scaled(base, 1.1, 9);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont sheetTitleFont(const QFont& base)
{
    QFont font = scaled(base, 1.35, 11);
    font.setBold(true);
    return font;
}

QFont columnTitleFont(const QFont& base)
{
    QFont font = scaled(base, 1.15, 9);
    font.setWeight(QFont::DemiBold);
    return font;
}

QColor secondaryColour(const QPalette& palette)
{
    QColor colour = palette.color(QPalette::Active, QPalette::WindowText);
    colour.setAlphaF(0.6);
    return colour;
}

QColor orange() { return QColor(0xD9, 0x6C, 0x00); }
QColor red() { return QColor(0xD0, 0x2B, 0x20); }
QColor green() { return QColor(0x2A, 0x9D, 0x46); }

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
    if (text.isEmpty())
        return {};
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace larkspire::appearance
