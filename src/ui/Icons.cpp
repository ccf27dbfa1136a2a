/*
 * Turns a Symbol into a QIcon or a QLabel. Theme names exist for four symbols only. Every other
 * symbol, and any theme lacking that name, falls back to our own SVG read from the library's
 * resources. TintedSvgEngine tints that SVG and keeps two renderers: one in the given colour and
 * one in the selection colour. ownSymbolIcon caches one icon per symbol and colour.
 */
#include "ui/Icons.h"

#include "ui/Appearance.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QPair>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSvgRenderer>

// The icons live in this static library's resources, which must be registered by hand.
static void registerIconResources()
{
    // A function-local static runs its initialiser once, so resources are registered only on the
    // first call. The function sits outside the namespace because Q_INIT_RESOURCE cannot be used
    // inside one.
    static const bool registered = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    (void)registered;
}

namespace larkspire {

namespace {

QString resourceName(Symbol symbol)
{
    switch (symbol) {
    case Symbol::folder:
        return QStringLiteral("folder");
    case Symbol::plus:
        return QStringLiteral("plus");
    case Symbol::pencil:
        return QStringLiteral("pencil");
    case Symbol::trash:
        return QStringLiteral("trash");
    case Symbol::stack:
        return QStringLiteral("stack");
    case Symbol::checkmarkCircle:
        return QStringLiteral("checkmark-circle");
    case Symbol::folderBadgePlus:
        return QStringLiteral("folder-badge-plus");
    case Symbol::checkmark:
        return QStringLiteral("checkmark");
    case Symbol::checkmarkCircleFill:
        return QStringLiteral("checkmark-circle-fill");
    case Symbol::triangle:
        return QStringLiteral("triangle");
    case Symbol::triangleFill:
        return QStringLiteral("triangle-fill");
    }
    // Reached only for a value outside the enumerators; the empty name then matches no resource.
    return {};
}

QString themeName(Symbol symbol)
{
    switch (symbol) {
    case Symbol::folder:
        return QStringLiteral("folder");
    case Symbol::plus:
        return QStringLiteral("list-add");
    case Symbol::pencil:
        return QStringLiteral("document-edit");
    case Symbol::trash:
        return QStringLiteral("edit-delete");
    default:
        return {};
    }
}

// Draws one of our line symbols in a chosen colour, sharp at every size: the SVG source is
// recoloured once and rendered afresh for each requested pixmap.
class TintedSvgEngine : public QIconEngine
{
public:
    TintedSvgEngine(QByteArray svg, QColor colour)
        : m_svg(std::move(svg))
        , m_colour(colour)
    {
        QByteArray tinted = m_svg;
        // Every literal "#000000" in the source becomes the colour's RGB hex. Its alpha is dropped
        // here and applied as opacity in paint.
        tinted.replace("#000000", colour.name(QColor::HexRgb).toLatin1());
        m_renderer.load(tinted);
        // On a selected row the symbol takes the selection's text colour.
        QByteArray onSelection = m_svg;
        // The selection colour is taken from the application palette at construction, so an icon
        // made before a palette change keeps the old colour.
        onSelection.replace("#000000",
                            QApplication::palette().color(QPalette::HighlightedText).name(QColor::HexRgb).toLatin1());
        m_selectedRenderer.load(onSelection);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        painter->save();
        if (mode == QIcon::Selected) {
            m_selectedRenderer.render(painter, QRectF(rect));
        } else {
            // Opacities multiply: a colour of alpha 0.5 drawn disabled paints at 0.5 × 0.35 =
            // 0.175 of the painter's opacity. Selected mode applies neither factor.
            painter->setOpacity(painter->opacity() * m_colour.alphaF() * (mode == QIcon::Disabled ? 0.35 : 1.0));
            m_renderer.render(painter, QRectF(rect));
        }
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap result(size);
        // Starts transparent, so only the symbol's strokes cover what lies under the pixmap.
        result.fill(Qt::transparent);
        QPainter painter(&result);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return result;
    }

    // A clone re-parses the source for its own two renderers.
    QIconEngine* clone() const override { return new TintedSvgEngine(m_svg, m_colour); }
    QString key() const override { return QStringLiteral("larkspire-tinted-svg"); }

private:
    QByteArray m_svg;
    QColor m_colour;
    QSvgRenderer m_renderer;
    QSvgRenderer m_selectedRenderer;
};

QByteArray symbolSource(Symbol symbol)
{
    registerIconResources();
    QFile file(QStringLiteral(":/larkspire/icons/%1.svg").arg(resourceName(symbol)));
    // A resource that cannot be opened gives empty data.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

QIcon ownSymbolIcon(Symbol symbol, const QColor& colour)
{
    // Rows paint their marks on every repaint: parse each symbol once per colour.
    static QHash<QPair<int, QRgb>, QIcon> cache;
    // Alpha is part of the key, so one hue at two opacities makes two entries. Entries are never
    // removed.
    const QPair<int, QRgb> key(int(symbol), colour.rgba());
    auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    QIcon icon(new TintedSvgEngine(symbolSource(symbol), colour));
    cache.insert(key, icon);
    return icon;
}

QIcon symbolIcon(Symbol symbol, const QColor& colour)
{
    const QString name = themeName(symbol);
    // A theme icon ignores `colour`.
    if (!name.isEmpty() && QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    return ownSymbolIcon(symbol, colour);
}

QIcon applicationIcon()
{
    registerIconResources();
    // Registered first because the fallback icon is read from the resources.
    return QIcon::fromTheme(QStringLiteral("larkspire"), QIcon(QStringLiteral(":/larkspire/icons/larkspire.svg")));
}

QLabel* symbolLabel(Symbol symbol, const QColor& colour, const QFont& font, QWidget* parent)
{
    auto* icon = new QLabel(parent);
    appearance::makePlain(icon);
    const QFontMetrics metrics(font);
    // The ascent stands in for capital height. With an ascent of 13 and a line height of 17, the
    // label is 13 × 17 and the 13 px symbol sits centred in it.
    const int side = metrics.ascent();
    // Drawn at the parent's pixel ratio, so `parent` must not be null.
    icon->setPixmap(ownSymbolIcon(symbol, colour).pixmap(QSize(side, side), parent->devicePixelRatioF()));
    icon->setFixedSize(side, metrics.height());
    icon->setAlignment(Qt::AlignCenter);
    return icon;
}

} // namespace larkspire
