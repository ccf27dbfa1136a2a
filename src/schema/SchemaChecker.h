#pragma once

#include "ai/OllamaClient.h"
#include "core/Json.h"
#include "schema/SchemaFinding.h"
#include "schema/SchemaReview.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

namespace larkspire {

// The model's findings, and how much of a visible text too long for it the model read.
struct SchemaComparison
{
    QList<SchemaFinding> findings;
    std::optional<QString> readNote;
};

// The structured-data check of one page: detection of JSON-LD, Microdata and RDFa in the
// initial HTML, and the comparison of their claims with the visible text by the local model.
class SchemaChecker
{
public:
    static constexpr qint64 maxPageBytes = 3'000'000;
    static constexpr int maxWalkDepth = 12;
    static constexpr qsizetype maxClaimValueCharacters = 450;
    static constexpr qsizetype maxClaimsCharacters = 14'000;
    static constexpr qsizetype maxPageTextCharacters = 18'000;
    static constexpr int maxComparisonFindings = 5;

    // `ollama` is the server's base address; the application always uses the local default
    // (LocalAIEngine::defaultOllamaURL()).
    SchemaChecker();
    explicit SchemaChecker(QUrl ollama);

    // Fetches the page and detects its structured data. Throws LocalAIError (invalidURL,
    // invalidResponse) or TransportError.
    QCoro::Task<SchemaReview> inspect(QString address) const;

    // Asks the model which claims the visible text contradicts or leaves unsupported; at most
    // five findings, none (and no request) when nothing was detected. Throws
    // LocalAIError::invalidResponse, SchemaResponseError, TransportError or DecodingError.
    // `run` cancels the exchange and watches its progress.
    QCoro::Task<SchemaComparison> compare(SchemaReview review, QString model, AIRun run = {}) const;

    // The detection over a fetched body (at most maxPageBytes are read); `pageAddress` is the
    // normalised address that a page without structured data names as evidence.
    static SchemaReview inspectBody(QByteArrayView body, const QString& pageAddress);

    static QString comparisonPrompt(const SchemaReview& review);
    // The JSON schema of the comparison's answer, as Ollama takes it in "format".
    static QByteArray findingsSchema();
    // The findings in the model's answer text; throws SchemaResponseError.
    static QList<SchemaFinding> comparisonFindings(const QString& response);

    // The value of the named attribute in a tag's text, or nothing.
    static std::optional<QString> attr(const QString& name, QStringView tag);

    // Parses a JSON-LD block keeping only the levels the walk can see, so a block nested
    // without end costs neither stack nor unbounded memory. Nothing for invalid JSON.
    static std::optional<Json> parseBlock(const QString& blockText);

    const QUrl& ollamaAddress() const { return ollama; }

private:
    QUrl ollama;
};

} // namespace larkspire
