#pragma once

#include "ai/LocalAIReport.h"
#include "ai/OllamaClient.h"
#include "core/Json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace larkspire {

// One page of a project-wide review: its stored address and the page text its last review saved.
struct ProjectReviewPage
{
    QString url;
    std::optional<QString> sourceText;
};

// One installed model as the pickers show it.
struct ModelInfo
{
    QString name;
    QString parameterSize; // "8.2B"; empty when the server did not say
    QString quantisation; // "Q4_K_M"; empty when the server did not say
    bool operator==(const ModelInfo&) const = default;
};

// The client of the local Ollama server: model listing, the page content review and the
// project-wide review. A small value made anew for each operation; each call has its own
// HTTP session. Errors: LocalAIError, or TransportError / DecodingError passed on unchanged.
class LocalAIEngine
{
public:
    static QUrl defaultOllamaURL(); // http://127.0.0.1:11434

    explicit LocalAIEngine(QUrl ollama = defaultOllamaURL());

    const QUrl& ollama() const { return base; }

    // The installed model names in the server's order, duplicates kept. Gives up after 10 s
    // without an answer ("Ollama did not answer in time: …").
    QCoro::Task<QStringList> models() const;
    // The models that can generate text (those whose /api/show capabilities lack "completion" are
    // left out), in the server's order, with their size and quantisation from /api/tags.
    QCoro::Task<QList<ModelInfo>> textModels() const;

    // Fetches the page at the typed address, reduces it to text and asks the model for a review.
    QCoro::Task<AIAnalysisResult> analyse(const QString& address, const QString& model, AIRun run = {}) const;

    // Reviews several pages together from their saved page texts; nothing is fetched.
    QCoro::Task<ProjectReviewResult> analyseProject(const QList<ProjectReviewPage>& pages, const QString& model,
                                                    AIRun run = {}) const;

    // The generate exchange: one streamed, JSON-constrained generation in the run's window for the
    // model (see ollama::chooseWindow); returns the model's whole output text and why it stopped.
    // Failures the user can act on are LocalAIError's notRunning, modelMissing, busy (after two
    // retries), interrupted (never sent again) and outOfMemory (after one try with the smallest
    // window); any other status but 200 is invalidResponse (with Ollama's reason when its body gives
    // one); an answer without "response" is a DecodingError; a cancelled run ends it with CancelledError.
    static QCoro::Task<Generation> generate(QUrl ollama, QString model, QString prompt, GenerateSettings settings,
                                            AIRun run = {});

    // The JSON schema of a LocalAIReport, as Ollama takes it in "format".
    static QByteArray reportSchema();
    // The settings of the page and project reviews.
    static GenerateSettings pageReviewSettings();
    static GenerateSettings projectReviewSettings();

    static QString pagePrompt(const QString& address, qsizetype markerCount, const QString& pageText);
    // The project-review prompt, or nothing when fewer than two pages or a page without saved text.
    // Each page gives the first `pageCharacters` characters of its saved text.
    static std::optional<QString> projectPrompt(const QList<ProjectReviewPage>& pages,
                                                qsizetype pageCharacters = 12000);

    // The model's text as one LocalAIReport: the whole text must be the object (surrounding
    // white space allowed); anything else is LocalAIError::invalidResponse.
    static LocalAIReport decodeReport(const QString& modelText);

private:
    QUrl base;
};

} // namespace larkspire
