#pragma once

#include "core/Error.h"

#include <QString>

#include <optional>

namespace larkspire {

// The error of the local AI work (model listing, page and project reviews, and the
// structured-data inspection and comparison).
class LocalAIError : public Error
{
public:
    enum class Kind { invalidURL, noModel, invalidResponse, serviceUnavailable };

    // The "host:port" of LocalAIEngine::defaultOllamaURL().
    static QString defaultAuthority();

    // `ollamaAuthority` is the "host:port" of the server that was asked, named by serviceUnavailable.
    explicit LocalAIError(Kind kind, QString ollamaAuthority = defaultAuthority())
        : errorKind(kind)
        , authority(std::move(ollamaAuthority))
    { }

    // An invalid answer whose cause is known, told in place of the general advice.
    static LocalAIError invalidResponseBecause(QString reason)
    {
        LocalAIError error(Kind::invalidResponse);
        error.reason = std::move(reason);
        return error;
    }
    // A generation cut by its token limit before the answer was whole.
    static LocalAIError tokenLimit()
    {
        return invalidResponseBecause(
            QStringLiteral("The model stopped at its token limit before finishing its answer."));
    }
    // An error status whose body carries Ollama's own reason ({"error": "..."}).
    static LocalAIError ollamaSaid(const QString& ollamaReason)
    {
        return invalidResponseBecause(QStringLiteral("Ollama answered with an error: ") + ollamaReason);
    }

    Kind kind() const { return errorKind; }
    bool operator==(const LocalAIError& other) const { return errorKind == other.errorKind; }

    QString description() const override
    {
        if (reason)
            return *reason;
        switch (errorKind) {
        case Kind::invalidURL:
            return QStringLiteral("Enter a valid HTTP or HTTPS URL.");
        case Kind::noModel:
            return QStringLiteral("Ollama has no installed models. Run: ollama pull qwen3:8b");
        case Kind::invalidResponse:
            return QStringLiteral("The local model returned an invalid report. Try again or select another model.");
        case Kind::serviceUnavailable:
            return QStringLiteral("Cannot reach Ollama at ") + authority + QStringLiteral(". Start Ollama first.");
        }
        return QString();
    }

private:
    Kind errorKind;
    QString authority;
    std::optional<QString> reason;
};

} // namespace larkspire
