#include "ui/RunProgressRow.h"

#include "ui/Layouts.h"
#include "ui/ViewKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace larkspire {

using appearance::TextStyle;

RunProgressRow::RunProgressRow(const QString& text, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(viewkit::busyBar(this), 0, Qt::AlignVCenter);
    m_textLabel = viewkit::secondaryLabel(text, TextStyle::body, this);
    m_textLabel->setObjectName(QStringLiteral("progressText"));
    m_textLabel->setWordWrap(false);
    layout->addWidget(m_textLabel);
    m_detailLabel = viewkit::secondaryLabel(QString(), TextStyle::caption, this);
    m_detailLabel->setObjectName(QStringLiteral("progressDetail"));
    m_detailLabel->setWordWrap(false);
    m_detailLabel->setVisible(false);
    layout->addWidget(m_detailLabel, 1);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelRun"));
    // Pressing it must not hand focus to a control further down and scroll the view there.
    m_cancelButton->setFocusPolicy(Qt::TabFocus);
    layout->addWidget(m_cancelButton);
    connect(m_cancelButton, &QPushButton::clicked, this, &RunProgressRow::cancelRequested);
}

void RunProgressRow::setText(const QString& text)
{
    viewkit::syncText(m_textLabel, text);
}

void RunProgressRow::setDetail(const QString& text)
{
    viewkit::syncText(m_detailLabel, text);
    viewkit::syncVisible(m_detailLabel, !text.isEmpty());
}

} // namespace larkspire
