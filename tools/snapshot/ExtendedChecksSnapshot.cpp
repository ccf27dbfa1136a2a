// Renders a page with saved extended checks into PNG files: extended_snapshot OUTPUT_DIR AUDIT_JSON, where
// AUDIT_JSON is what `larkspire-cli audit URL --extended` printed. The window at 1050 and 800 pixels wide with the
// extended checks open, the section alone, and the summary with its qualified ticks. Run it under Xvfb.
#include "SnapshotWindow.h"

#include "core/JsonReader.h"
#include "projects/ProjectStore.h"
#include "ui/ExtendedChecksSection.h"
#include "ui/MainWindow.h"
#include "ui/PageView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTableWidget>

#include <nlohmann/json.hpp>

using namespace larkspire;
using namespace larkspire::snapshot;

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    Json record = json::parse(file.readAll());
    const ExtendedChecks extended = ExtendedChecks::fromJson(record.at("extended"));
    record.erase("extended");
    const AuditResult audit = AuditResult::fromJson(record);

    SnapshotWindow snapshotWindow;
    MainWindow& window = snapshotWindow.window();
    window.resize(1050, 900);
    window.show();
    window.chooseFolder();
    ProjectStore& store = window.store();
    const auto project = store.create(QStringLiteral("Corpus"), audit.url);
    const QUuid page = store.projects().last().pages.first().id;
    store.updatePage(*project, page, [&](PageRecord& p) {
        p.audit = audit;
        p.extendedChecks = extended;
    });
    window.state().setSelectedProject(*project);
    window.state().setSelectedPage(page);
    settle();
    PageView* view = window.pageView();
    auto* section = view->findChild<ExtendedChecksSection*>();
    section->setOpen(true);
    for (const int width : {1050, 800}) {
        window.resize(width, 900);
        settle();
        view->findChild<QScrollArea*>()->ensureWidgetVisible(view->summaryBox(), 0, 0);
        save(&window, out + QStringLiteral("/summary-%1.png").arg(width));
        view->findChild<QScrollArea*>()->ensureWidgetVisible(section->agentTable(), 0, 40);
        save(&window, out + QStringLiteral("/extended-%1.png").arg(width));
        save(section, out + QStringLiteral("/extended-section-%1.png").arg(width));
    }
    return 0;
}
