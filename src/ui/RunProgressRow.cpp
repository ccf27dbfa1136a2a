#include "ui/RunProgressRow.h"

#include "ui/ViewKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace larkspire {

using viewkit::TextStyle;

RunProgressRow::RunProgressRow(const QString& text, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* bar = new QProgressBar(this);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(120);
    bar->setMaximumHeight(10);
    layout->addWidget(bar, 0, Qt::AlignVCenter);
    words = viewkit::secondaryLabel(text, TextStyle::body, this);
    words->setObjectName(QStringLiteral("progressText"));
    words->setWordWrap(false);
    layout->addWidget(words);
    detail = viewkit::secondaryLabel(QString(), TextStyle::caption, this);
    detail->setObjectName(QStringLiteral("progressDetail"));
    detail->setWordWrap(false);
    detail->setVisible(false);
    layout->addWidget(detail, 1);
    cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelRun"));
    // Pressing it must not hand focus to a control further down and scroll the view there.
    cancel->setFocusPolicy(Qt::TabFocus);
    layout->addWidget(cancel);
    connect(cancel, &QPushButton::clicked, this, &RunProgressRow::cancelRequested);
}

void RunProgressRow::setText(const QString& text)
{
    viewkit::syncText(words, text);
}

void RunProgressRow::setDetail(const QString& text)
{
    viewkit::syncText(detail, text);
    viewkit::syncVisible(detail, !text.isEmpty());
}

} // namespace larkspire
