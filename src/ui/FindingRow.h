#pragma once

#include "ui/Appearance.h"
#include "ui/Icons.h"

#include <QColor>
#include <QMargins>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace larkspire {

// One finding of a check: its title in bold, after its symbol when it has one, then what was found, then the
// lines its kind adds (a recommendation, the evidence). All but the title can be selected.
class FindingRow : public QWidget
{
    Q_OBJECT
public:
    struct Mark
    {
        Symbol symbol;
        QColor colour; // the title's too
    };
    struct Look
    {
        QMargins margins;
        int spacing = 5;
        std::optional<Mark> mark;
    };
    enum class Tone { primary, secondary };

    FindingRow(const QString& title, const QString& detail, const Look& look, QWidget* parent);
    // A line under the ones before it.
    void addLine(const QString& text, appearance::TextStyle style, Tone tone);

private:
    QVBoxLayout* m_lines = nullptr;
};

} // namespace larkspire
