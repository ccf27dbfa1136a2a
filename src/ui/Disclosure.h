#pragma once

#include <QString>
#include <QWidget>

class QToolButton;
class QVBoxLayout;

namespace larkspire::viewkit {

// A disclosure group: a flat arrow button with the label that opens and closes the content
// below it. Closed at first.
class Disclosure : public QWidget
{
    Q_OBJECT
public:
    Disclosure(const QString& title, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QString title() const;
    bool isOpen() const;
    void setOpen(bool open);
    QToolButton* toggleButton() const { return m_toggleButton; }
    QWidget* content() const { return m_content; }
    QVBoxLayout* contentLayout() const { return m_contentLayout; }

private:
    QToolButton* m_toggleButton = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
};

// For a text longer than a label shows: a disclosure "Show full text", closed, whose read-only
// text field is made and filled only when it is first opened.
QWidget* fullTextDisclosure(const QString& text, QWidget* parent);

} // namespace larkspire::viewkit
