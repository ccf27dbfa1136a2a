/*
 * Lays out the empty detail area as one centred column: a folder icon with a plus badge, a
 * headline and a note in the secondary colour. Two equal stretches above and below hold the group
 * in the vertical middle. The labels wrap, so a narrow window keeps all their words.
 */
#include "ui/EmptyStateView.h"

#include "ui/Appearance.h"
#include "ui/Icons.h"

#include <QLabel>
#include <QVBoxLayout>

namespace larkspire {

EmptyStateView::EmptyStateView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("emptyState"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(12);
    column->addStretch(1);

    // Read once from the palette and shared by the icon's tint and the note's text colour.
    const QColor secondary = appearance::secondaryColour(palette());
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("emptyStateIcon"));
    // The symbol at the size of a 38-point glyph.
    const int side = QFontMetrics(QFont(font().family(), 38)).height();
    // Rendered at the widget's device pixel ratio, so the pixmap matches high-density screens.
    icon->setPixmap(ownSymbolIcon(Symbol::folderBadgePlus, secondary).pixmap(QSize(side, side), devicePixelRatioF()));
    column->addWidget(icon, 0, Qt::AlignHCenter);

    auto* headline = new QLabel(QStringLiteral("Create a project or select a page"), this);
    headline->setObjectName(QStringLiteral("emptyStateHeadline"));
    appearance::makePlain(headline);
    headline->setFont(appearance::font(appearance::TextStyle::headline, font()));
    headline->setAlignment(Qt::AlignCenter);
    headline->setWordWrap(true);
    column->addWidget(headline);

    auto* note
        = new QLabel(QStringLiteral("Audits and AI recommendations will be saved locally on this computer."), this);
    note->setObjectName(QStringLiteral("emptyStateNote"));
    appearance::makePlain(note);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    appearance::setTextColour(note, secondary);
    column->addWidget(note);

    column->addStretch(1);
}

} // namespace larkspire
