/*
 * Lets the user gather page addresses from a sitemap or a pasted list, tick some, and ask for them
 * to be imported. Both reads end in offer(), which refills the list, lists addresses already in
 * the project as ticked but not choosable, and reapplies the filter. The sitemap read runs as a
 * coroutine that reports back through offerSitemap or showFailure; each path emits readFinished.
 * syncSelectAll and syncAddButton rerun after every change to ticks or filter, and m_syncing stops
 * offer's own item changes from triggering them mid-build.
 */
#include "ui/ImportPagesSheet.h"

#include "audit/SitemapReader.h"
#include "core/AddressList.h"
#include "core/Error.h"
#include "ui/Appearance.h"
#include "ui/ViewKit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace larkspire {

namespace {

// The read runs on the event loop while the sheet may be closed: it checks the sheet after each wait.
QCoro::Task<void> readInto(QPointer<ImportPagesSheet> sheet, QUrl url, CancelToken cancel)
{
    const SitemapReader reader;
    try {
        // GCC 12 miscompiles a capturing lambda inside a co_await expression: it is made beforehand.
        SitemapReader::Progress progress = [sheet](int read, int known) {
            // Reports only while sitemaps remain: read 2 of a known 5 shows "Reading sitemap 3 of
            // 5…".
            if (sheet && read < known)
                sheet->statusLabel()->setText(QStringLiteral("Reading sitemap %1 of %2…").arg(read + 1).arg(known));
        };
        QCoro::Task<SitemapImport> reading = reader.read(url, cancel, std::move(progress));
        const SitemapImport found = co_await std::move(reading);
        // A cancelled read was superseded by a newer one or by the sheet's destruction, so its
        // result is dropped.
        if (sheet && !cancel.isCancelled())
            sheet->offerSitemap(found);
    } catch (const Error& error) {
        // A failure of a cancelled read is dropped as well.
        if (sheet && !cancel.isCancelled())
            sheet->showFailure(error.description());
    }
}

} // namespace

ImportPagesSheet::ImportPagesSheet(const QSet<QString>& present, const QUrl& sitemap, QWidget* parent)
    : Sheet(QStringLiteral("Import pages"), 640, 10, Qt::AlignLeft, parent)
    , m_present(present)
{
    setObjectName(QStringLiteral("importPagesSheet"));

    auto* sitemapRow = new QHBoxLayout;
    m_sitemapField = new QLineEdit(sitemap.toString(), this);
    m_sitemapField->setObjectName(QStringLiteral("sitemapField"));
    m_sitemapField->setAccessibleName(QStringLiteral("Sitemap address"));
    m_sitemapField->setPlaceholderText(QStringLiteral("https://www.example.com/sitemap.xml"));
    m_readSitemapButton = new QPushButton(QStringLiteral("Read Sitemap"), this);
    m_readSitemapButton->setObjectName(QStringLiteral("readSitemapButton"));
    // Focusing these buttons does not make them the default button.
    m_readSitemapButton->setAutoDefault(false);
    sitemapRow->addWidget(m_sitemapField, 1);
    sitemapRow->addWidget(m_readSitemapButton);
    body()->addLayout(sitemapRow);

    auto* listRow = new QHBoxLayout;
    m_listField = new QPlainTextEdit(this);
    m_listField->setObjectName(QStringLiteral("addressListField"));
    m_listField->setAccessibleName(QStringLiteral("Page addresses, one a line"));
    m_listField->setPlaceholderText(QStringLiteral("Or paste page addresses, one a line"));
    m_listField->setFixedHeight(m_listField->fontMetrics().lineSpacing() * 3 + 12);
    // Tab leaves the field instead of inserting a tab character.
    m_listField->setTabChangesFocus(true);
    m_readListButton = new QPushButton(QStringLiteral("Read List"), this);
    m_readListButton->setObjectName(QStringLiteral("readListButton"));
    m_readListButton->setAutoDefault(false);
    listRow->addWidget(m_listField, 1);
    listRow->addWidget(m_readListButton, 0, Qt::AlignTop);
    body()->addLayout(listRow);

    m_status = viewkit::secondaryLabel(QString(), appearance::TextStyle::caption, this, viewkit::Selectable::yes);
    m_status->setObjectName(QStringLiteral("importStatus"));
    m_status->setWordWrap(true);
    body()->addWidget(m_status);

    auto* filterRow = new QHBoxLayout;
    m_selectAll = new QCheckBox(QStringLiteral("Select all"), this);
    m_selectAll->setObjectName(QStringLiteral("selectAllBox"));
    m_filterField = new QLineEdit(this);
    m_filterField->setObjectName(QStringLiteral("importFilterField"));
    m_filterField->setPlaceholderText(QStringLiteral("Filter"));
    m_filterField->setClearButtonEnabled(true);
    filterRow->addWidget(m_selectAll);
    filterRow->addWidget(m_filterField, 1);
    body()->addLayout(filterRow);

    m_addresses = new QListWidget(this);
    m_addresses->setObjectName(QStringLiteral("importAddressList"));
    m_addresses->setAccessibleName(QStringLiteral("Pages found"));
    m_addresses->setMinimumHeight(280);
    m_addresses->setUniformItemSizes(true);
    body()->addWidget(m_addresses, 1);

    addButtons(QStringLiteral("Add Pages"), Qt::AlignRight);

    connect(m_readSitemapButton, &QPushButton::clicked, this, &ImportPagesSheet::readSitemap);
    connect(m_readListButton, &QPushButton::clicked, this, &ImportPagesSheet::readList);
    connect(m_filterField, &QLineEdit::textChanged, this, &ImportPagesSheet::applyFilter);
    connect(m_selectAll, &QCheckBox::clicked, this, [this](bool on) {
        // Only what the filter shows: "Select all" after typing "/blog/" ticks the blog.
        const QSignalBlocker blocker(m_addresses);
        for (int row = 0; row < m_addresses->count(); ++row) {
            QListWidgetItem* item = m_addresses->item(row);
            if (!item->isHidden() && (item->flags() & Qt::ItemIsEnabled))
                item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        }
        syncSelectAll();
        syncAddButton();
    });
    connect(m_addresses, &QListWidget::itemChanged, this, [this] {
        // offer() sets this while it fills the list; its setCheckState calls would otherwise
        // resync on every item.
        if (m_syncing)
            return;
        syncSelectAll();
        syncAddButton();
    });
    connect(actionButton(), &QPushButton::clicked, this, [this] {
        const QStringList addresses = chosen();
        if (!addresses.isEmpty())
            emit importRequested(addresses);
    });
    syncSelectAll();
    syncAddButton();
}

ImportPagesSheet::~ImportPagesSheet()
{
    // A read still in flight sees the cancel and drops its result.
    m_reading.cancel();
}

void ImportPagesSheet::readSitemap()
{
    // Cancelled first, so a read already running drops its result and only the newest read fills
    // the list.
    m_reading.cancel();
    m_reading = CancelToken();
    const QUrl url(m_sitemapField->text().trimmed(), QUrl::StrictMode);
    m_status->setText(QStringLiteral("Reading sitemap…"));
    // Stays disabled until offerSitemap or showFailure enables it again.
    m_readSitemapButton->setEnabled(false);
    readInto(QPointer<ImportPagesSheet>(this), url, m_reading);
}

void ImportPagesSheet::readList()
{
    // Read at once on this call, with no coroutine.
    const AddressList list = AddressList::read(m_listField->toPlainText());
    offer(list.addresses);
    QStringList lines{QStringLiteral("Addresses read: %1.").arg(list.addresses.size())};
    for (const AddressList::InvalidLine& invalid : list.invalid)
        lines.append(
            QStringLiteral("Line %1: “%2” is not an acceptable page address.").arg(invalid.line).arg(invalid.text));
    m_status->setText(lines.join(u'\n'));
    emit readFinished();
}

void ImportPagesSheet::offerSitemap(const SitemapImport& found)
{
    m_readSitemapButton->setEnabled(true);
    offer(found.addresses);
    QStringList lines{
        QStringLiteral("Pages found: %1 (sitemaps read: %2).").arg(found.addresses.size()).arg(found.sitemapsRead)};
    if (found.otherHostAddresses > 0)
        lines.append(QStringLiteral("Addresses on other hosts skipped: %1 (%2).")
                         .arg(found.otherHostAddresses)
                         .arg(found.otherHosts.join(QStringLiteral(", "))));
    if (found.invalidAddresses > 0)
        lines.append(QStringLiteral("Addresses that are not acceptable page addresses skipped: %1.")
                         .arg(found.invalidAddresses));
    // Each unreadable sitemap and each notice from the reader becomes a line of its own.
    lines.append(found.unreadable);
    lines.append(found.notices);
    m_status->setText(lines.join(u'\n'));
    emit readFinished();
}

void ImportPagesSheet::showFailure(const QString& message)
{
    m_readSitemapButton->setEnabled(true);
    m_status->setText(message);
    emit readFinished();
}

void ImportPagesSheet::offer(const QStringList& addresses)
{
    m_syncing = true;
    m_addresses->clear();
    for (const QString& address : addresses) {
        auto* item = new QListWidgetItem(m_addresses);
        // An address already in the project is listed ticked but without ItemIsEnabled. It cannot
        // be changed, and chosen() leaves it out.
        if (m_present.contains(address)) {
            item->setText(address + QStringLiteral(" — in the project"));
            item->setCheckState(Qt::Checked);
            item->setFlags(Qt::ItemIsUserCheckable); // shown, not choosable
        } else {
            item->setText(address);
            item->setCheckState(Qt::Unchecked);
            item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
        // The bare address, since the shown text may carry the suffix; the filter and chosen()
        // read this.
        item->setData(Qt::UserRole, address);
    }
    m_syncing = false;
    // Also resyncs Select all and the Add button for the new list.
    applyFilter();
}

QStringList ImportPagesSheet::chosen() const
{
    QStringList addresses;
    for (int row = 0; row < m_addresses->count(); ++row) {
        const QListWidgetItem* item = m_addresses->item(row);
        // Hidden items count too: ticks made before filtering still count after the filter hides
        // those rows.
        if ((item->flags() & Qt::ItemIsEnabled) && item->checkState() == Qt::Checked)
            addresses.append(item->data(Qt::UserRole).toString());
    }
    return addresses;
}

void ImportPagesSheet::applyFilter()
{
    const QString filter = m_filterField->text().trimmed();
    for (int row = 0; row < m_addresses->count(); ++row) {
        QListWidgetItem* item = m_addresses->item(row);
        // A case-insensitive substring match on the bare address; an empty filter shows every row.
        item->setHidden(!filter.isEmpty()
                        && !item->data(Qt::UserRole).toString().contains(filter, Qt::CaseInsensitive));
    }
    syncSelectAll();
    syncAddButton();
}

void ImportPagesSheet::syncSelectAll()
{
    int choosable = 0;
    int ticked = 0;
    for (int row = 0; row < m_addresses->count(); ++row) {
        const QListWidgetItem* item = m_addresses->item(row);
        // Only visible, choosable rows count toward the box.
        if (item->isHidden() || !(item->flags() & Qt::ItemIsEnabled))
            continue;
        ++choosable;
        if (item->checkState() == Qt::Checked)
            ++ticked;
    }
    // Blocked so setting the state from code emits no toggled or stateChanged; clicked comes only
    // from the user anyway.
    const QSignalBlocker blocker(m_selectAll);
    m_selectAll->setEnabled(choosable > 0);
    // Ticked only when every visible choosable row is ticked, so 3 ticked of 4 leaves it clear.
    // Disabled when there are none.
    m_selectAll->setChecked(choosable > 0 && ticked == choosable);
}

void ImportPagesSheet::syncAddButton()
{
    // Counts hidden ticks too, as chosen() does: 1 gives "Add 1 Page", 3 gives "Add 3 Pages", and
    // 0 gives a disabled "Add Pages".
    const qsizetype count = chosen().size();
    actionButton()->setEnabled(count > 0);
    actionButton()->setText(
        count > 0 ? (count == 1 ? QStringLiteral("Add 1 Page") : QStringLiteral("Add %1 Pages").arg(count))
                  : QStringLiteral("Add Pages"));
}

} // namespace larkspire
