#pragma once

#include "ai/LocalAIEngine.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

namespace larkspire {

// Whether the local model stage of an analysis can run on this computer, and what the user can do
// when it cannot: the window's readiness panel and `larkspire-cli doctor` tell the same story.
namespace readiness {

enum class State {
    noServer, // nothing answers at the Ollama address
    noModel, // the server answers, but no installed model writes text
    ready, // at least one model that writes text is installed
};

// One installed model that writes text, with the context window it takes (absent when the server
// did not say).
struct Model
{
    ModelInfo info;
    std::optional<qint64> contextLength;
    bool operator==(const Model&) const = default;
};

// The outcome of one look at the Ollama server.
struct Check
{
    State state = State::noServer;
    QString problem; // why the server could not be used; empty unless noServer
    std::optional<QString> version; // from /api/version, when asked for and answered
    QList<Model> models; // server order
};

// The memory of this computer in bytes; 0 when the system does not say.
qint64 totalMemoryBytes();

// The model suggested for a computer with this much memory: below 12 GB a 4B model, 12 to 24 GB
// qwen3:8b, above 24 GB qwen3:14b. Unknown memory (0) gets the middle one.
QString suggestedModel(qint64 memoryBytes);

// "8.2B" → 8.2, "567M" → 0.567 (billions of parameters); nothing for any other text.
std::optional<double> billionsOfParameters(const QString& parameterSize);

// The installed model that fits this memory best: the largest whose size is within the suggested
// model's class, else the smallest; models of unknown size only when no size is known. -1 when the
// list is empty.
qsizetype bestFit(const QList<Model>& models, qint64 memoryBytes);

// "8.2B, Q4_K_M, 40,960-token context": the parts the server told.
QString detail(const Model& model);

// "ollama pull qwen3:8b"
QString pullCommand(const QString& model);

// What to do in this state ("Ollama is not running. …"); empty when ready.
QString advice(State state, const QString& suggested);

// What a state means for a full analysis without a model.
QString withoutModelNote();

// "16 GB"
QString memoryText(qint64 bytes);

// Asks the server at `base` for its text models (and for its version when `askVersion`). Never
// throws: a server that cannot be used gives noServer with the reason.
QCoro::Task<Check> check(QUrl base, bool askVersion);

} // namespace readiness

} // namespace larkspire
