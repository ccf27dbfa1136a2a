/*
 * Builds a finding as a column of labels: a bold title, led by a coloured symbol when the look has
 * a mark, then the selectable detail. addLine appends further selectable lines below them in call
 * order. Margins and spacing come from the Look.
 */
#include "ui/FindingRow.h"

#include "ui/ViewKit.h"

#include <QVBoxLayout>

namespace larkspire {

using appearance::TextStyle;

FindingRow::FindingRow(const QString& title, const QString& detail, const Look& look, QWidget* parent)
    : QWidget(parent)
{
    m_lines = new QVBoxLayout(this);
    m_lines->setContentsMargins(look.margins);
    m_lines->setSpacing(look.spacing);
    if (look.mark) {
        QWidget* line = viewkit::symbolLine(look.mark->symbol, title, TextStyle::body, look.mark->colour, this);
        // The symbol line's children are searched, so each label with text in it, the title's
        // words, is made bold.
        for (QLabel* words : line->findChildren<QLabel*>()) {
            if (!words->text().isEmpty()) // not the symbol
                appearance::setBold(words);
        }
        m_lines->addWidget(line);
    } else {
        QLabel* heading = viewkit::label(title, TextStyle::body, this);
        appearance::setBold(heading);
        m_lines->addWidget(heading);
    }
    m_lines->addWidget(viewkit::label(detail, TextStyle::body, this, viewkit::Selectable::yes));
}

void FindingRow::addLine(const QString& text, TextStyle style, Tone tone)
{
    // Secondary tone takes the secondary label; any other tone, the plain one.
    m_lines->addWidget(tone == Tone::secondary ? viewkit::secondaryLabel(text, style, this, viewkit::Selectable::yes)
                                               : viewkit::label(text, style, this, viewkit::Selectable::yes));
}

} // namespace larkspire
