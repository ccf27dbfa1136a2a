#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace larkspire {

// The progress of a running job: an indeterminate bar, what runs (the stage), what the model is
// doing meanwhile, and a "Cancel" button.
class RunProgressRow : public QWidget
{
    Q_OBJECT
public:
    RunProgressRow(const QString& text, QWidget* parent);

    void setText(const QString& text);
    // What the model is doing ("Writing the answer — 412 tokens, 8 s"); hidden when empty.
    void setDetail(const QString& detail);

    QLabel* textLabel() const { return m_textLabel; }
    QLabel* detailLabel() const { return m_detailLabel; }
    QPushButton* cancelButton() const { return m_cancelButton; }

signals:
    void cancelRequested();

private:
    void syncToolTip();

    QLabel* m_textLabel = nullptr;
    QLabel* m_detailLabel = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

} // namespace larkspire
