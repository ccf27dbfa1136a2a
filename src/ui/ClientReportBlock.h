#pragma once

#include "ui/Layouts.h"

#include <optional>

class QLabel;
class QPushButton;

namespace larkspire {

struct PageRecord;

// The page's client report: the two exports, why the last one failed, and which checks a report would
// include and which it marks as not performed.
class ClientReportBlock : public viewkit::TitledBlock
{
    Q_OBJECT
public:
    explicit ClientReportBlock(QWidget* parent);

    void showChecks(const PageRecord& page);
    void showExportError(const std::optional<QString>& error);

    QPushButton* pdfButton() const { return m_pdfButton; }
    QPushButton* markdownButton() const { return m_markdownButton; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QLabel* checkStatusLabel() const { return m_checkStatusLabel; }

signals:
    void exportRequested(bool pdf);

private:
    QPushButton* m_pdfButton = nullptr;
    QPushButton* m_markdownButton = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_checkStatusLabel = nullptr;
};

} // namespace larkspire
