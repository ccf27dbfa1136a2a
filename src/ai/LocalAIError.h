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
    enum class Kind {
        invalidURL,
        noModel,
        invalidResponse,
        serviceUnavailable,
        notRunning, // nothing answers at the address
        modelMissing, // the server does not have the model
        busy, // the server asked to try again later, and did so again after the retries
        interrupted, // the connection closed after the answer began
        outOfMemory, // the model does not fit the memory available, even with the smallest window
    };

    // The "host:port" of LocalAIEngine::defaultOllamaURL().
    static QString defaultAuthority();

    // `ollamaAuthority` is the "host:port" of the server that was asked, named by serviceUnavailable.
    explicit LocalAIError(Kind kind, QString ollamaAuthority = defaultAuthority())
        : errorKind(kind)
        , authority(std::move(ollamaAuthority))
    { }

    // `name` is the model of modelMissing; `detail` completes outOfMemory.
    static LocalAIError about(Kind kind, QString name, QString ollamaAuthority = defaultAuthority())
    {
        LocalAIError error(kind, std::move(ollamaAuthority));
        error.subject = std::move(name);
        return error;
    }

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
        case Kind::notRunning:
            return QStringLiteral("Cannot reach Ollama at ") + authority
                + QStringLiteral(". Is Ollama running? Start it with `ollama serve` or open the Ollama app.");
        case Kind::modelMissing:
            return QStringLiteral("The model \"%1\" is not installed. Install it with `ollama pull %1`, or choose "
                                  "another model.")
                .arg(subject);
        case Kind::busy:
            return QStringLiteral("Ollama is busy with other requests and asked to try again later; it still was "
                                  "after two more tries. Wait a moment, then run it again.");
        case Kind::interrupted:
            return QStringLiteral("Ollama stopped answering mid-way: the connection closed before the answer was "
                                  "complete (Ollama may have restarted or run out of memory). Nothing of this step "
                                  "was kept; run it again.");
        case Kind::outOfMemory:
            return subject;
        }
        return QString();
    }

private:
    Kind errorKind;
    QString authority;
    QString subject;
    std::optional<QString> reason;
};

} // namespace larkspire
