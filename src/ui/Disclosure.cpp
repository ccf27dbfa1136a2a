/*
 * Builds a collapsible group: a checkable tool button whose toggled signal flips its arrow and
 * shows or hides an indented content widget, so the button's checked state alone decides whether
 * the group is open. isOpen and setOpen read and write that state, and fullTextDisclosure hangs a
 * lazily built text field on the same signal.
 */
#include "ui/Disclosure.h"

#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace larkspire::viewkit {

Disclosure::Disclosure(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_toggleButton = new QToolButton(this);
    m_toggleButton->setCheckable(true);
    m_toggleButton->setAutoRaise(true);
    m_toggleButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggleButton->setArrowType(Qt::RightArrow);
    m_toggleButton->setText(title);
    m_toggleButton->setCursor(Qt::PointingHandCursor);
    column->addWidget(m_toggleButton, 0, Qt::AlignLeft);
    m_content = new QWidget(this);
    m_contentLayout = new QVBoxLayout(m_content);
    // The 18-pixel left margin indents the content under the button's label.
    m_contentLayout->setContentsMargins(18, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    // Hidden to match the unchecked button, so the group starts closed.
    m_content->hide();
    column->addWidget(m_content);
    connect(m_toggleButton, &QToolButton::toggled, this, [this](bool open) {
        m_toggleButton->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_content->setVisible(open);
    });
}

void Disclosure::setTitle(const QString& title)
{
    // Text is set only when it differs, so callers may pass the same title on every refresh.
    if (m_toggleButton->text() != title)
        m_toggleButton->setText(title);
}

QString Disclosure::title() const
{
    return m_toggleButton->text();
}
bool Disclosure::isOpen() const
{
    return m_toggleButton->isChecked();
}
void Disclosure::setOpen(bool open)
{
    // Going through setChecked fires toggled, so the arrow and content follow just as for a click;
    // setting the state it already has emits nothing.
    m_toggleButton->setChecked(open);
}

QWidget* fullTextDisclosure(const QString& text, QWidget* parent)
{
    auto* group = new Disclosure(QStringLiteral("Show full text"), parent);
    group->setObjectName(QStringLiteral("fullTextGroup"));
    QObject::connect(group->toggleButton(), &QToolButton::toggled, group, [group, text](bool open) {
        // The field is built on the first opening only: closing returns early, and once a
        // QPlainTextEdit exists under the content, later openings keep it.
        if (!open || group->content()->findChild<QPlainTextEdit*>())
            return;
        auto* field = new QPlainTextEdit(group->content());
        field->setReadOnly(true);
        field->setPlainText(text);
        field->setMinimumHeight(200);
        group->contentLayout()->addWidget(field);
    });
    return group;
}

} // namespace larkspire::viewkit
