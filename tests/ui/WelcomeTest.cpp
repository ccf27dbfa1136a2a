// The first start: the welcome in the detail area proposes a projects folder and says whether the local
// model is ready, against the stand-in for Ollama.
#include "core/Sync.h"
#include "projects/ProjectStore.h"
#include "projects/RememberedFolder.h"
#include "support/FakeOllamaServer.h"
#include "ui/EmptyStateView.h"
#include "ui/MainWindow.h"
#include "ui/ModelItemDelegate.h"
#include "ui/PageView.h"
#include "ui/ReadinessPanel.h"
#include "ui/WelcomeView.h"
#include "workflow/WorkspaceModel.h"

#include <QApplication>
#include <QClipboard>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace larkspire {
namespace {

using test::FakeOllamaServer;

// Bytes in a gibibyte (1024³ = 1,073,741,824), so 16 * gib is 16 GiB.
constexpr qint64 gib = 1024LL * 1024 * 1024;

// Replays queued answers in order, with std::nullopt standing for a cancelled chooser, and counts
// how often it was asked. An empty queue answers as a cancel.
class PresetFolderChooser : public FolderChooser
{
public:
    QList<std::optional<QString>> answers;
    int asked = 0;

    std::optional<QString> chooseFolder(const QString&, const QString&) override
    {
        ++asked;
        // takeFirst consumes one answer per call, so two queued answers serve two clicks.
        return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    }
};

class WelcomeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(ollama.ok());
    }

    // A first launch: no remembered folder, no older store; Ollama at `ollamaAddress`.
    MainWindow& openWindow(const QUrl& ollamaAddress)
    {
        ProjectStore::Environment environment;
        // Shared with the fixture, so the test can queue answers after the window exists and read
        // the ask count afterwards.
        environment.folderChooser = chooser;
        environment.settingsFile = settingsFile();
        environment.legacyStoreFile = home.filePath(QStringLiteral("projects-v03.json"));
        // The proposed folder is only offered at this point; neither it nor its Documents parent
        // is created until the user accepts it.
        MainWindow::Options options{environment, ollamaAddress, proposed()};
        window = std::make_unique<MainWindow>(options);
        // Fixing the memory at 16 GiB makes the best-fit marking independent of the machine
        // running the test.
        window->worker().setMemoryBytes(16 * gib);
        window->show();
        // The window asks for the models when it is first shown; wait for the answer.
        EXPECT_TRUE(QTest::qWaitFor([this] { return window->worker().readiness().has_value(); }, 20000));
        return *window;
    }

    QString settingsFile() const { return home.filePath(QStringLiteral("settings.conf")); }
    QString proposed() const { return home.filePath(QStringLiteral("Documents/Larkspire Projects")); }
    WelcomeView* welcome() const { return window->welcomeView(); }
    QWidget* detail() const { return window->detailArea()->currentWidget(); }

    QTemporaryDir home;
    FakeOllamaServer ollama;
    std::shared_ptr<PresetFolderChooser> chooser = std::make_shared<PresetFolderChooser>();
    std::unique_ptr<MainWindow> window;
};

TEST_F(WelcomeTest, ProposesAFolderAndCreatesNothingUntilItIsAccepted)
{
    MainWindow& w = openWindow(ollama.baseURL());
    ASSERT_EQ(detail(), welcome());
    EXPECT_EQ(welcome()->folderLabel()->text(), QDir::toNativeSeparators(proposed()));
    EXPECT_TRUE(welcome()->useFolderButton()->isVisibleTo(welcome()));
    EXPECT_FALSE(welcome()->addWebsiteButton()->isVisibleTo(welcome()));
    // Nothing has been written under the home directory yet, not even the parent of the proposed
    // folder.
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("Documents"))));
    EXPECT_EQ(RememberedFolder(settingsFile()).resolve(), std::nullopt);

    welcome()->useFolderButton()->click();
    EXPECT_TRUE(QFileInfo(proposed()).isDir());
    EXPECT_EQ(w.store().folderPath(), proposed());
    EXPECT_EQ(RememberedFolder(settingsFile()).resolve().value().folder, proposed());
    // Accepting the proposed folder never consults the chooser.
    EXPECT_EQ(chooser->asked, 0);
    // The folder is open but empty: the welcome's next step is the first website.
    ASSERT_EQ(detail(), welcome());
    EXPECT_FALSE(welcome()->useFolderButton()->isVisibleTo(welcome()));
    ASSERT_TRUE(welcome()->addWebsiteButton()->isVisibleTo(welcome()));

    welcome()->addWebsiteButton()->click();
    NewProjectSheet* sheet = w.newProjectSheet();
    ASSERT_NE(sheet, nullptr);
    // Types the address key by key, as a user would, so the sheet's field reacts to each edit.
    QTest::keyClicks(sheet->urlField(), QStringLiteral("https://www.example.com/"));
    sheet->actionButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(detail(), w.pageView());
}

TEST_F(WelcomeTest, ChoosingAnotherFolderUsesTheChooserAndACancelChangesNothing)
{
    MainWindow& w = openWindow(ollama.baseURL());
    // The first click gets a cancel and the second gets the Clients folder.
    chooser->answers = {std::nullopt, home.filePath(QStringLiteral("Clients"))};
    welcome()->chooseAnotherButton()->click();
    // After the cancel, no folder is open and the welcome stays in place.
    EXPECT_EQ(w.store().folderPath(), std::nullopt);
    EXPECT_EQ(detail(), welcome());

    welcome()->chooseAnotherButton()->click();
    EXPECT_EQ(chooser->asked, 2);
    EXPECT_EQ(w.store().folderPath(), home.filePath(QStringLiteral("Clients")));
    EXPECT_EQ(RememberedFolder(settingsFile()).resolve().value().folder, home.filePath(QStringLiteral("Clients")));
    // Choosing another folder leaves the proposed folder uncreated.
    EXPECT_FALSE(QFileInfo::exists(proposed()));
    EXPECT_TRUE(welcome()->addWebsiteButton()->isVisibleTo(welcome()));

    // A folder that already holds projects leaves the welcome for the usual empty state.
    ProjectStore::Environment isolated;
    isolated.reopenRememberedFolder = false;
    isolated.settingsFile = home.filePath(QStringLiteral("other.conf"));
    isolated.legacyStoreFile = home.filePath(QStringLiteral("none.json"));
    {
        ProjectStore other(isolated);
        other.openFolder(home.filePath(QStringLiteral("Existing")));
        ASSERT_TRUE(other.create(QStringLiteral("Acme"), QStringLiteral("https://acme.example.com/")).has_value());
    }
    chooser->answers = {home.filePath(QStringLiteral("Existing"))};
    w.chooseFolder();
    // A folder that already holds a project takes the detail area away from the welcome.
    EXPECT_NE(detail(), welcome());
}

TEST_F(WelcomeTest, WithoutOllamaTheWelcomeSaysHowToStartItAndRunStillWorks)
{
    // No server answers at this address, so readiness settles on noServer.
    MainWindow& w = openWindow(QUrl(QStringLiteral("http://127.0.0.1:1")));
    ReadinessPanel* panel = welcome()->readinessPanel();
    EXPECT_EQ(w.worker().readiness(), readiness::State::noServer);
    EXPECT_EQ(panel->messageLabel()->text(),
              QStringLiteral("Ollama is not running. Install it from ollama.com, then start it (`ollama serve`, or "
                             "open the Ollama app)."));
    // The copy button is hidden here; it appears in the no-model case below, where the message
    // holds a command to copy.
    EXPECT_FALSE(panel->copyButton()->isVisibleTo(panel));
    EXPECT_TRUE(panel->checkButton()->isVisibleTo(panel));

    // The page view's Run button takes the technical audit and the detection alone, and says so.
    welcome()->useFolderButton()->click();
    ASSERT_TRUE(w.store().create(QString(), QStringLiteral("https://www.example.com/")).has_value());
    // Selecting the project is what switches the detail area to the page view.
    w.state().setSelectedProject(w.store().projects().first().id);
    ASSERT_EQ(detail(), w.pageView());
    // Run stays enabled without Ollama, and its tooltip is not empty.
    EXPECT_TRUE(w.pageView()->runButton()->isEnabled());
    EXPECT_FALSE(w.pageView()->runButton()->toolTip().isEmpty());
    EXPECT_TRUE(w.pageView()->readinessPanel()->isVisibleTo(w.pageView()));
}

TEST_F(WelcomeTest, AServerWithoutAModelOffersTheSuggestedOneThenCheckAgainFindsIt)
{
    // A reachable server with an empty model list gives the noModel state.
    ollama.setModels({});
    MainWindow& w = openWindow(ollama.baseURL());
    ReadinessPanel* panel = welcome()->readinessPanel();
    EXPECT_EQ(w.worker().readiness(), readiness::State::noModel);
    EXPECT_EQ(panel->messageLabel()->text(), QStringLiteral("Install a model, for example `ollama pull qwen3:8b`"));
    ASSERT_TRUE(panel->copyButton()->isVisibleTo(panel));
    panel->copyButton()->click();
    // The copied command is the one inside the backticks, without them.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("ollama pull qwen3:8b"));

    ollama.setModels({"qwen3:14b", "qwen3:8b"});
    // Only the 14b model gets its parameter size set here; the 8b model's facts come from the fake
    // server as it stands.
    ollama.setModelFacts("qwen3:14b", {.parameterSize = "14.8B"});
    panel->checkButton()->click();
    // Check again starts a new query, and the state moves to ready once the two models are listed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.worker().readiness() == readiness::State::ready; }, 20000));
    EXPECT_FALSE(panel->copyButton()->isVisibleTo(panel));
    EXPECT_EQ(panel->messageLabel()->text(), QStringLiteral("Ollama is ready with 2 models."));

    // The picker lists each model's size, quantisation and context, and marks the one that suits 16 GB.
    welcome()->useFolderButton()->click();
    ASSERT_TRUE(w.store().create(QString(), QStringLiteral("https://www.example.com/")).has_value());
    w.state().setSelectedProject(w.store().projects().first().id);
    QComboBox* picker = w.pageView()->modelPicker();
    // Three entries for two models, with the models at indices 1 and 2 in the order the server
    // lists them.
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->itemData(1, ModelItemDelegate::detailRole).toString(),
              QStringLiteral("14.8B, Q4_K_M, 40,960-token context"));
    EXPECT_EQ(picker->itemData(2, ModelItemDelegate::detailRole).toString(),
              QStringLiteral("8.2B, Q4_K_M, 40,960-token context \u2014 best fit for this computer"));
    // The open list is wide enough for the whole detail, however narrow the closed picker is.
    const QFontMetrics metrics(picker->view()->font());
    // The popup's minimum width must exceed the width of a model name plus its detail, so the
    // delegate's text isn't cut off when the list opens.
    EXPECT_GT(picker->view()->minimumWidth(),
              metrics.horizontalAdvance(QStringLiteral("qwen3:8b"))
                  + metrics.horizontalAdvance(picker->itemData(2, ModelItemDelegate::detailRole).toString()));
    // Once Ollama is ready, the page view hides its readiness panel, unlike the no-server case
    // where it stays visible.
    EXPECT_FALSE(w.pageView()->readinessPanel()->isVisibleTo(w.pageView()));
}

} // namespace
} // namespace larkspire
