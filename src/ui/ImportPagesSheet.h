#pragma once

#include "core/Cancel.h"
#include "ui/Sheet.h"

#include <QSet>
#include <QStringList>
#include <QUrl>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace larkspire {

struct SitemapImport;

// "Import pages": the page addresses of the site's sitemap, or of a pasted list, offered with check boxes,
// a filter field and "Select all". Pages the project has already are shown as present and cannot be
// chosen; "Add" hands the chosen ones to the window in sitemap (or list) order.
class ImportPagesSheet : public Sheet
{
    Q_OBJECT
public:
    // `present`: the project's page addresses; `sitemap`: the address proposed for the sitemap field.
    ImportPagesSheet(const QSet<QString>& present, const QUrl& sitemap, QWidget* parent);
    ~ImportPagesSheet() override;

    QLineEdit* sitemapField() const { return m_sitemapField; }
    QPushButton* readSitemapButton() const { return m_readSitemapButton; }
    QPlainTextEdit* listField() const { return m_listField; }
    QPushButton* readListButton() const { return m_readListButton; }
    QLineEdit* filterField() const { return m_filterField; }
    QCheckBox* selectAllBox() const { return m_selectAll; }
    QListWidget* addressList() const { return m_addresses; }
    QLabel* statusLabel() const { return m_status; }

    // Offers these addresses (normalised), in order.
    void offer(const QStringList& addresses);
    // What a sitemap read gave, with its counts and problems.
    void offerSitemap(const SitemapImport& found);
    void showFailure(const QString& message);
    // The ticked addresses, in the order offered.
    QStringList chosen() const;

signals:
    void importRequested(const QStringList& addresses);
    // The sheet emits this when a read ends, for tests.
    void readFinished();

private:
    void readSitemap();
    void readList();
    void applyFilter();
    void syncSelectAll();
    void syncAddButton();

    QSet<QString> m_present;
    CancelToken m_reading;
    QLineEdit* m_sitemapField = nullptr;
    QPushButton* m_readSitemapButton = nullptr;
    QPlainTextEdit* m_listField = nullptr;
    QPushButton* m_readListButton = nullptr;
    QLabel* m_status = nullptr;
    QLineEdit* m_filterField = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QListWidget* m_addresses = nullptr;
    bool m_syncing = false;
};

} // namespace larkspire
