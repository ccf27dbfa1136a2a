#include "ui/Sheet.h"

#include "ui/Appearance.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace larkspire {

Sheet::Sheet(const QString& title, int width, int spacing, Qt::Alignment alignment, QWidget* parent)
    : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    setFixedWidth(width);
    setSizeGripEnabled(false);

    column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(spacing);

    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("sheetTitle"));
    appearance::makePlain(heading);
    heading->setFont(appearance::font(appearance::TextStyle::title2, font()));
    column->addWidget(heading, 0, alignment);
}

void Sheet::fitHeight()
{
    const int height
        = column->hasHeightForWidth() ? column->totalHeightForWidth(width()) : column->totalSizeHint().height();
    setFixedHeight(height);
}

void Sheet::showEvent(QShowEvent* event)
{
    fitHeight();
    QDialog::showEvent(event);
}

QPushButton* Sheet::addButtons(const QString& actionText, Qt::Alignment alignment, Action kind)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    if (alignment & (Qt::AlignRight | Qt::AlignHCenter))
        row->addStretch(1);
    cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setAutoDefault(false);
    action = new QPushButton(actionText, this);
    if (kind == Action::ordinary) {
        action->setDefault(true);
    } else {
        action->setAutoDefault(false);
        action->setDefault(false);
    }
    row->addWidget(cancel);
    row->addWidget(action);
    if (alignment & Qt::AlignHCenter)
        row->addStretch(1);
    column->addLayout(row);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    return action;
}

} // namespace larkspire
