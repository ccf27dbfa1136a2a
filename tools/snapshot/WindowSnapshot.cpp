// Renders the window over a temporary projects folder with a few sample projects, and some
// of its sheets, into PNG files: window_snapshot OUTPUT_DIR. Run it under Xvfb to see the
// desktop's own style. It never touches the user's settings or folders.
#include "SnapshotWindow.h"

#include "projects/ProjectStore.h"
#include "ui/FileDialogReportSaveDialog.h"
#include "ui/Icons.h"
#include "ui/ImportPagesSheet.h"
#include "workflow/AnalysisQueue.h"
#include "ui/MainWindow.h"
#include "ui/PagesColumn.h"
#include "ui/PageView.h"
#include "ui/RunProgressRow.h"
#include "ui/ProjectsColumn.h"
#include "ui/TaskCard.h"
#include "ui/NotesField.h"
#include "workflow/WorkspaceModel.h"

#include <QApplication>
#include <QHostAddress>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStandardPaths>
#include <QPushButton>
#include <QScrollArea>
#include <QTcpServer>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>

using namespace larkspire;
using namespace larkspire::snapshot;

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("LarkspireSnapshot"));
    QApplication::setApplicationName(QStringLiteral("LarkspireSnapshot"));
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    const bool empty = argc > 2 && QByteArray(argv[2]) == "--empty";

    SnapshotWindow snapshotWindow;
    MainWindow& window = snapshotWindow.window();
    window.show();
    settle();
    applicationIcon().pixmap(QSize(128, 128)).save(out + QStringLiteral("/icon-128.png"));
    applicationIcon().pixmap(QSize(32, 32)).save(out + QStringLiteral("/icon-32.png"));
    if (empty) {
        save(&window, out + QStringLiteral("/window-first-start.png"));
        return 0;
    }

    window.chooseFolder();
    ProjectStore& store = window.store();
    const auto acme
        = store.create(QStringLiteral("Acme Plumbing"), QStringLiteral("https://www.acme-plumbing.example/"));
    for (const char* path :
         {"/services/boiler-repair/", "/about", "/contact?ref=footer", "/blog/2024/winter-checklist"})
        store.addPage(*acme, QStringLiteral("https://www.acme-plumbing.example") + QString::fromLatin1(path));
    const QList<PageRecord> pages = store.projects().last().pages; // a copy: every change replaces the list
    for (int i : {0, 1, 3}) {
        store.updatePage(*acme, pages.at(i).id, [](PageRecord& page) {
            page.aiReport = LocalAIReport{};
            page.sourceText = QStringLiteral("Page text");
        });
    }
    store.create(QStringLiteral("Bakery Bloom"), QStringLiteral("bakery-bloom.example"));
    store.create(QString(), QStringLiteral("https://northwind-traders.example/catalogue/"));
    store.create(QStringLiteral("Zephyr Travel <Spring campaign>"), QStringLiteral("https://zephyr.example/offers/"));
    window.state().setSelectedProject(*acme);
    QListView* list = window.pagesColumn()->list();
    list->setCurrentIndex(list->model()->index(1, 0));
    save(&window, out + QStringLiteral("/window.png"));

    window.showRemoveConfirmation();
    if (auto* sheet = window.removeConfirmation()) {
        save(sheet, out + QStringLiteral("/sheet-remove.png"));
        sheet->deleteFolderToggle()->setChecked(true);
        save(sheet, out + QStringLiteral("/sheet-remove-trash.png"));
        sheet->reject();
    }
    settle();
    window.showNewProjectSheet();
    if (auto* sheet = window.newProjectSheet()) {
        sheet->urlField()->setText(QStringLiteral("client-site.example"));
        save(sheet, out + QStringLiteral("/sheet-new.png"));
        sheet->reject();
    }
    settle();
    window.showAddPageSheet();
    if (auto* sheet = window.addPageSheet()) {
        save(sheet, out + QStringLiteral("/sheet-add.png"));
        sheet->urlField()->setText(QStringLiteral("https://admin:secret@www.acme-plumbing.example/"));
        save(sheet, out + QStringLiteral("/sheet-add-credentials.png"));
        sheet->reject();
    }
    settle();
    window.showRenameSheet();
    if (auto* sheet = window.renameSheet()) {
        save(sheet, out + QStringLiteral("/sheet-rename.png"));
        sheet->reject();
    }
    settle();
    window.openProjectReview();
    save(&window, out + QStringLiteral("/window-review.png"));

    // A page at a consultant's scale: 200 tasks piled up over re-analyses, long texts.
    const QUuid busyPage = store.addPage(*acme, QStringLiteral("https://www.acme-plumbing.example/emergency/")).value();
    LocalAIReport report;
    report.businessUnderstanding
        = QStringLiteral("Acme Plumbing is a family plumbing and heating business serving the city and "
                         "its suburbs with boiler repair, emergency call-outs and bathroom fitting. ")
              .repeated(4);
    report.contentGaps = {QStringLiteral("No prices or call-out fees"), QStringLiteral("No service area map")};
    for (int i = 0; i < 200; ++i)
        report.recommendations << QStringLiteral(
                                      "Recommendation %1: add a clear answer about call-out times, prices and the "
                                      "areas served, so that assistants can quote the page.")
                                      .arg(i + 1);
    store.applyReport(report, QStringLiteral("Page text"), QStringLiteral("qwen3:8b"), *acme, busyPage);
    window.state().setShowCombined(false);
    window.state().setSelectedPage(busyPage);
    save(&window, out + QStringLiteral("/window-200-tasks.png"));

    // Task cards scrolled into view: notes drawn by their previews, and one opened for typing.
    const PageRecord busy = *store.page(*acme, busyPage);
    store.setPageItemNotes(*acme, busyPage, busy.items[1].id, QStringLiteral("Prices added to the page on 3 May."));
    store.setPageItemNotes(*acme, busyPage, busy.items[2].id,
                           QStringLiteral("Waiting for the client's price list. ").repeated(5));
    store.setPageItemNotes(*acme, busyPage, busy.items[3].id, QStringLiteral("Opened for typing."));
    settle();
    const QList<TaskCard*> cards = window.pageView()->taskCards();
    cards[3]->notesField()->setFocus();
    settle();
    window.pageView()->scrollArea()->ensureWidgetVisible(cards[3]->notesField(), 0, 60);
    save(&window, out + QStringLiteral("/window-task-notes.png"));

    // The same window at 800 × 500.
    window.resize(800, 500);
    save(&window, out + QStringLiteral("/window-800x500.png"));

    // The export dialog, the client-ready layout chosen and the consultant named; nothing is written.
    window.pageView()->saveDialog().setPresenter([&out](QFileDialog& dialog) {
        if (auto* layout = dialog.findChild<QComboBox*>(QStringLiteral("reportLayout")))
            layout->setCurrentIndex(layout->findText(QStringLiteral("Client-ready")));
        if (auto* consultant = dialog.findChild<QLineEdit*>(QStringLiteral("consultantName")))
            consultant->setText(QStringLiteral("Jo Bloggs, Bloom SEO"));
        dialog.resize(820, 540);
        dialog.show();
        save(&dialog, out + QStringLiteral("/dialog-export.png"));
        return int(QDialog::Rejected);
    });
    window.pageView()->exportPdfButton()->click();
    window.showImportSheet();
    if (auto* sheet = window.importSheet()) {
        QStringList found;
        for (const char* path : {"/", "/services/boiler-repair/", "/services/bathrooms/", "/services/emergency/",
                                 "/about", "/blog/2024/winter-checklist", "/blog/2024/saving-energy", "/prices/"})
            found << QStringLiteral("https://www.acme-plumbing.example") + QString::fromLatin1(path);
        sheet->offer(found);
        sheet->statusLabel()->setText(QStringLiteral(
            "Pages found: 8 (sitemaps read: 2).\nAddresses on other hosts skipped: 3 (cdn.acme-plumbing.example)."));
        sheet->filterField()->setText(QStringLiteral("services"));
        sheet->selectAllBox()->click();
        save(sheet, out + QStringLiteral("/sheet-import.png"));
        sheet->reject();
    }
    settle();

    // A run in progress: the page's server accepts and never answers, so the first stage waits.
    QTcpServer silent;
    silent.listen(QHostAddress::LocalHost);
    const QUuid slowPage
        = store.addPage(*acme, QStringLiteral("http://127.0.0.1:%1/slow/").arg(silent.serverPort())).value();
    window.resize(1050, 720);
    window.state().setSelectedPage(slowPage);
    window.worker().setSelectedModel(QStringLiteral("qwen3:8b"));
    settle();
    window.pageView()->runButton()->click();
    QTimer::singleShot(1500, &app, &QCoreApplication::quit);
    app.exec();
    save(&window, out + QStringLiteral("/window-run.png"));
    window.pageView()->analysisProgressRow()->cancelButton()->click();
    settle();
    save(&window, out + QStringLiteral("/window-run-cancelled.png"));

    // The queue of a project's pages, on the same silent server.
    window.worker().cancelFullAnalysis();
    const auto shop
        = store.create(QStringLiteral("Silent Shop"), QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()));
    QStringList shopPages;
    for (const char* path : {"pricing/", "about/", "contact/", "blog/"})
        shopPages << QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()) + QString::fromLatin1(path);
    store.addPages(*shop, shopPages);
    window.state().setSelectedProject(*shop);
    settle();
    window.analyseAllPages(false);
    QTimer::singleShot(2500, &app, &QCoreApplication::quit);
    app.exec();
    save(&window, out + QStringLiteral("/window-queue.png"));
    // The waiting run is left behind: leave without unwinding it.
    std::_Exit(0);
}
