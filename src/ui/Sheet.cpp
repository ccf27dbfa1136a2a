/*
 * Base dialog for every sheet: window-modal, fixed width, a vertical body with 24-pixel margins,
 * and a title heading. Subclasses add widgets through body(), then call addButtons to append the
 * Cancel and action row. fitHeight fixes the height to the content; it runs on every show, and
 * subclasses call it when content changes while visible.
 */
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
    // Blocks input to the parent window only, not the whole application.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    setFixedWidth(width);
    setSizeGripEnabled(false);

    m_body = new QVBoxLayout(this);
    m_body->setContentsMargins(24, 24, 24, 24);
    m_body->setSpacing(spacing);

    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("sheetTitle"));
    appearance::makePlain(heading);
    heading->setFont(appearance::font(appearance::TextStyle::title2, font()));
    m_body->addWidget(heading, 0, alignment);
}

void Sheet::fitHeight()
{
    // When some content wraps, its height depends on the width, so the layout is asked for the
    // height at the fixed width. Otherwise the size hint is enough.
    const int height
        = m_body->hasHeightForWidth() ? m_body->totalHeightForWidth(width()) : m_body->totalSizeHint().height();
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
    // A leading stretch pushes the buttons right, and a second stretch below centres them.
    // AlignLeft adds neither.
    if (alignment & (Qt::AlignRight | Qt::AlignHCenter))
        row->addStretch(1);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setAutoDefault(false);
    m_actionButton = new QPushButton(actionText, this);
    // A destructive action is explicitly neither default nor auto-default, so Return never
    // triggers it.
    if (kind == Action::ordinary) {
        m_actionButton->setDefault(true);
    } else {
        m_actionButton->setAutoDefault(false);
        m_actionButton->setDefault(false);
    }
    row->addWidget(m_cancelButton);
    row->addWidget(m_actionButton);
    if (alignment & Qt::AlignHCenter)
        row->addStretch(1);
    m_body->addLayout(row);
    // Only Cancel is wired here. The action button's click is left to the subclass.
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    return m_actionButton;
}

} // namespace larkspire
