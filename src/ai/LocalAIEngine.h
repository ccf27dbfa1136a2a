#pragma once

#include "ai/LocalAIReport.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace larkspire {

// One page of a project-wide review: its stored address and the page text its last review saved.
struct ProjectReviewPage {
    QString url;
    std::optional<QString> sourceText;
};

// The request settings of one caller of the generate exchange.
struct GenerateSettings {
    int numPredict = 1800;
    std::optional<QString> keepAlive; // "keep_alive", sent only when set
    std::optional<bool> think;        // "think", sent only when set
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(600)};
    std::chrono::milliseconds totalTimeout{std::chrono::seconds(900)};
};

// The client of the local Ollama server: model listing, the page content review and the
// project-wide review. A small value made anew for each operation; each call has its own
// HTTP session. Errors: LocalAIError, or TransportError / DecodingError passed on unchanged.
class LocalAIEngine {
public:
    static QUrl defaultOllamaURL(); // http://127.0.0.1:11434

    explicit LocalAIEngine(QUrl ollama = defaultOllamaURL());

    const QUrl& ollama() const { return base; }

    // The installed model names in the server's order, duplicates kept.
    QCoro::Task<QStringList> models() const;

    // Fetches the page at the typed address, reduces it to text and asks the model for a review.
    QCoro::Task<AIAnalysisResult> analyse(const QString& address, const QString& model) const;

    // Reviews several pages together from their saved page texts; nothing is fetched.
    QCoro::Task<LocalAIReport> analyseProject(const QList<ProjectReviewPage>& pages, const QString& model) const;

    // The generate exchange: one non-streamed, JSON-constrained generation; returns the model's
    // output text. Any status but 200 is LocalAIError::invalidResponse; an answer envelope
    // without "response" is a DecodingError.
    static QCoro::Task<QString> generate(QUrl ollama, QString model, QString prompt, GenerateSettings settings);
    // The request body the exchange sends.
    static Json generateBody(const QString& model, const QString& prompt, const GenerateSettings& settings);

    // The settings of the page and project reviews.
    static GenerateSettings pageReviewSettings();
    static GenerateSettings projectReviewSettings();

    static QString pagePrompt(const QString& address, qsizetype markerCount, const QString& pageText);
    // The project-review prompt, or nothing when fewer than two pages or a page without saved text.
    static std::optional<QString> projectPrompt(const QList<ProjectReviewPage>& pages);

    // The model's text as one LocalAIReport: the whole text must be the object (surrounding
    // white space allowed); anything else is LocalAIError::invalidResponse.
    static LocalAIReport decodeReport(const QString& modelText);

private:
    QUrl base;
};

} // namespace larkspire
