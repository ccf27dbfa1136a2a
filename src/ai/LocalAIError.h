#pragma once

#include "core/Error.h"

#include <QString>

namespace larkspire {

// The error of the local AI work (model listing, page and project reviews, and the
// structured-data inspection and comparison).
class LocalAIError : public Error {
public:
    enum class Kind { invalidURL, noModel, invalidResponse, serviceUnavailable };

    explicit LocalAIError(Kind kind, QString loopbackHost = QStringLiteral("127.0.0.1"))
        : errorKind(kind), host(std::move(loopbackHost)) {}

    Kind kind() const { return errorKind; }
    bool operator==(const LocalAIError& other) const { return errorKind == other.errorKind; }

    QString description() const override
    {
        switch (errorKind) {
        case Kind::invalidURL:
            return QStringLiteral("Enter a valid HTTP or HTTPS URL.");
        case Kind::noModel:
            return QStringLiteral("Ollama has no installed models. Run: ollama pull qwen3:8b");
        case Kind::invalidResponse:
            return QStringLiteral("The local model returned an invalid report. Try again or select another model.");
        case Kind::serviceUnavailable:
            return QStringLiteral("Cannot reach Ollama at ") + host + QStringLiteral(":11434. Start Ollama first.");
        }
        return QString();
    }

private:
    Kind errorKind;
    QString host;
};

} // namespace larkspire
