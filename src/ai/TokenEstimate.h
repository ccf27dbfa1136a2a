#pragma once

#include <QString>
#include <QStringView>

namespace larkspire::ollama {

// How many tokens a prompt takes, estimated from its characters by script. The weights are the
// highest counts per character of four real tokenizers (Qwen3, Llama 3.1, Gemma 3, and the
// SentencePiece tokenizer of Mistral 7B and Phi-3), so the estimate stays at or above what any of
// them counts on the scripts it was measured on, and within 1.3 times of the largest count.
qint64 estimatedPromptTokens(QStringView prompt);

// What a model really counted corrects the estimate for that model from then on: the server's
// "prompt_eval_count" for a prompt whose estimate was `estimated`. Remembered for the process.
void notePromptCount(const QString& model, qint64 estimated, qint64 counted);
// The estimate for this model, corrected by what it counted before.
qint64 correctedPromptTokens(const QString& model, qint64 estimated);
// Forgets every correction (for tests).
void forgetPromptCounts();

} // namespace larkspire::ollama
