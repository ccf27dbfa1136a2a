#include "ui/RunProgressRow.h"

#include "ui/ElidingLabel.h"
#include "ui/Layouts.h"
#include "ui/ViewKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace larkspire {

using appearance::TextStyle;

namespace {

QLabel* elidingLabel(TextStyle style, QWidget* parent)
{
    auto* label = new ElidingLabel(parent);
    appearance::makePlain(label);
    label->setFont(appearance::font(style, parent->font()));
    appearance::setTextColour(label, appearance::secondaryColour(label->palette()));
    return label;
}

} // namespace

RunProgressRow::RunProgressRow(const QString& text, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(viewkit::busyBar(this), 0, Qt::AlignVCenter);
    // The stage and what the model does may be longer than a narrow window leaves beside Cancel:
    // they are cut with "…" and read whole in the tooltip.
    m_textLabel = elidingLabel(TextStyle::body, this);
    m_textLabel->setObjectName(QStringLiteral("progressText"));
    layout->addWidget(m_textLabel);
    m_detailLabel = elidingLabel(TextStyle::caption, this);
    m_detailLabel->setObjectName(QStringLiteral("progressDetail"));
    m_detailLabel->setVisible(false);
    layout->addWidget(m_detailLabel, 1);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelRun"));
    // Pressing it must not hand focus to a control further down and scroll the view there.
    m_cancelButton->setFocusPolicy(Qt::TabFocus);
    layout->addWidget(m_cancelButton);
    connect(m_cancelButton, &QPushButton::clicked, this, &RunProgressRow::cancelRequested);
    setText(text);
}

void RunProgressRow::setText(const QString& text)
{
    viewkit::syncText(m_textLabel, text);
    syncToolTip();
}

void RunProgressRow::setDetail(const QString& text)
{
    viewkit::syncText(m_detailLabel, text);
    viewkit::syncVisible(m_detailLabel, !text.isEmpty());
    syncToolTip();
}

void RunProgressRow::syncToolTip()
{
    QString whole = m_textLabel->text();
    if (!m_detailLabel->text().isEmpty())
        whole += QStringLiteral(" · ") + m_detailLabel->text();
    for (QLabel* label : {m_textLabel, m_detailLabel}) {
        if (label->toolTip() != whole)
            label->setToolTip(whole);
    }
}

} // namespace larkspire
