/*
 * Sets up what the view tests share: a projects folder in a temporary directory holding one
 * project named Acme, a WorkspaceModel aimed at a fake Ollama server with two models, and a
 * WindowState. SetUp must open the folder before creating the project, and takes the page ID from
 * the first page the new project holds. environment() puts the settings and legacy store paths
 * inside a second temporary directory and gives the store a clock that laterBy can move forward.
 * The static helpers drain the event loop, read the visible label and tool button texts, pick
 * combo entries the way a user does, and build sample AI reports.
 */
#pragma once

#include "projects/ProjectStore.h"
#include "support/FakeOllamaServer.h"
#include "ui/ViewKit.h"
#include "ui/WindowState.h"
#include "workflow/WorkspaceModel.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace larkspire::test {

// A projects folder in a temporary directory with one project, a workspace pointed at the fake
// Ollama, and the window state the views share.
class ViewFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A QTemporaryDir can fail to be created; the assertion ends SetUp and the test instead of
        // writing elsewhere.
        ASSERT_TRUE(folder.isValid() && settings.isValid());
        ASSERT_TRUE(ollama.ok());
        ollama.setModels({"qwen3:8b", "llama3.2:3b"});
        store = std::make_unique<ProjectStore>(environment());
        store->openFolder(folder.path());
        projectID = store->create(QStringLiteral("Acme"), QStringLiteral("https://www.example.com/service/")).value();
        // Uses the first page of the new project as the page every test works on.
        pageID = store->project(projectID)->pages.front().id;
        worker = std::make_unique<WorkspaceModel>(ollama.baseURL());
    }

    ProjectStore::Environment environment() const
    {
        ProjectStore::Environment result;
        result.reopenRememberedFolder = false;
        result.settingsFile = QDir(settings.path()).filePath(QStringLiteral("settings.ini"));
        result.legacyStoreFile = QDir(settings.path()).filePath(QStringLiteral("projects-v03.json"));
        // The lambda captures the fixture, not the current offset, so a laterBy call after the
        // store was built still moves the store's time stamps. For example, laterBy(5) makes each
        // later stamp read now plus 5 seconds.
        result.clock = [this] { return Date{Date::now().secondsSinceReference + clockAdvance}; };
        return result;
    }

    // Moves the store's clock on, so that the next time stamp differs from the last.
    void laterBy(double seconds) { clockAdvance += seconds; }

    void editPage(const std::function<void(PageRecord&)>& change) { store->updatePage(projectID, pageID, change); }
    PageRecord page() const { return store->page(projectID, pageID).value(); }

    // Lets widgets added to a shown view appear and removed ones go.
    static void settle()
    {
        QCoreApplication::processEvents();
        // Widgets scheduled with deleteLater are removed by this explicit DeferredDelete pass, so
        // a removed widget no longer appears in findChildren.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The texts of every label and disclosure shown under `root`, in widget order.
    static QStringList shownTexts(QWidget* root)
    {
        settle();
        QStringList texts;
        for (QWidget* widget : root->findChildren<QWidget*>()) {
            // Visibility is judged relative to root, so a collapsed section's children are skipped
            // even when root itself is not on screen.
            if (!widget->isVisibleTo(root))
                continue;
            // Only QLabel and QToolButton texts are collected; other widgets are passed over.
            if (auto* label = qobject_cast<QLabel*>(widget))
                texts << label->text();
            else if (auto* button = qobject_cast<QToolButton*>(widget))
                texts << button->text();
        }
        return texts;
    }

    // The user picks the entry with this text.
    static void choose(QComboBox* box, const QString& text)
    {
        const int index = box->findText(text);
        // A missing entry fails the test and leaves this helper before any index is set.
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which only a user choice does, so it is emitted
        // by hand for code that listens to user picks.
        emit box->activated(index);
    }

    static QStringList entries(QComboBox* box)
    {
        QStringList result;
        for (int i = 0; i < box->count(); ++i)
            result << box->itemText(i);
        return result;
    }

    void loadModels()
    {
        // Starts the model request, then waits up to 10 seconds for the fake server's list to
        // arrive.
        worker->models();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !worker->aiModels().isEmpty(); }, 10000));
    }

    static LocalAIReport report(const QString& understanding, QStringList gaps, QStringList recommendations)
    {
        LocalAIReport result;
        result.businessUnderstanding = understanding;
        result.contentGaps = std::move(gaps);
        // The fixed entity observation and the single question both carry a Leeds snippet, so
        // every report built here has question evidence.
        result.entityObservations = {QStringLiteral("Acme Bakery, Leeds")};
        result.questions
            = {{QStringLiteral("Where is it?"), QStringLiteral("In Leeds."), QStringLiteral("baked daily in Leeds")}};
        result.recommendations = std::move(recommendations);
        return result;
    }

    QTemporaryDir folder;
    QTemporaryDir settings;
    FakeOllamaServer ollama;
    std::unique_ptr<ProjectStore> store;
    std::unique_ptr<WorkspaceModel> worker;
    WindowState state;
    QUuid projectID;
    QUuid pageID;
    // Seconds added to every time stamp the store's clock gives; only laterBy raises it.
    double clockAdvance = 0;
};

} // namespace larkspire::test
