/*
 * Builds, in its constructor, everything the queue benchmarks need before timing starts: a local
 * site with 40 pages, a fake Ollama offering one model with a fixed JSON review, and a projects
 * folder holding one project that lists those pages. The servers and temporary directories are
 * members, so they stay up as long as the object does.
 */
#pragma once

#include "projects/ProjectStore.h"
#include "support/FakeOllamaServer.h"
#include "support/TestServer.h"

#include <QTemporaryDir>

#include <string>

namespace larkspire {

// A projects folder with one project of 40 small pages served from 127.0.0.1, and a fake Ollama whose
// model answers every review at once: what the queue's benchmarks run against.
struct FortyPageProject
{
    // Sets how many pages the constructor serves and adds; benchmarks also divide by it to get
    // figures per page.
    static constexpr int pageCount = 40;

    test::TestServer site;
    test::FakeOllamaServer ollama;
    QTemporaryDir folder;
    QTemporaryDir home;
    ProjectStore::Environment environment;
    QUuid projectID;

    FortyPageProject()
    {
        ollama.setModels({"qwen3:8b"});
        // The reply is one JSON object with every field of a review filled in, so each analysis
        // gets a complete answer.
        ollama.replyWith(R"({"businessUnderstanding":"A bakery in Leeds.","contentGaps":["No opening hours"],)"
                         R"("entityObservations":["Acme Bakery"],"questions":[],)"
                         R"("recommendations":["Add opening hours"]})");
        // Settings and the legacy store file point into the temporary home, and no remembered
        // folder is reopened, so the program's stored state stays inside the temporary
        // directories.
        environment.reopenRememberedFolder = false;
        environment.settingsFile = home.filePath(QStringLiteral("settings.conf"));
        environment.legacyStoreFile = home.filePath(QStringLiteral("projects-v03.json"));
        // This store only seeds the folder; a benchmark opens its own ProjectStore on the same
        // path afterwards.
        ProjectStore seed(environment);
        seed.openFolder(folder.path());
        QStringList urls;
        for (int i = 0; i < pageCount; ++i) {
            const std::string path = "/page-" + std::to_string(i) + "/";
            // Each page has its own path and title but the same body, for example /page-7/ titled
            // "Page 7".
            site.on(path,
                    {.body = "<html><head><title>Page " + std::to_string(i)
                         + "</title></head><body><h1>Bread</h1><p>Sourdough baked daily in Leeds.</p></body></html>"});
            urls.append(site.url(path));
        }
        // The first page's URL becomes the project's address; create's result is dereferenced
        // without a check.
        projectID = *seed.create(QStringLiteral("Bench"), urls.first());
        seed.addPages(projectID, urls);
    }
};

} // namespace larkspire
