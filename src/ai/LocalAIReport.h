#pragma once

#include "core/Json.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace larkspire {

// The structured content review: the shape the model must return and the stored form.
struct LocalAIReport {
    struct QuestionAnswer {
        QString question; // identifies the entry in lists
        QString answer;
        QString evidence;

        Json toJson() const;
        static QuestionAnswer fromJson(const Json& object);
        bool operator==(const QuestionAnswer&) const = default;
    };

    QString businessUnderstanding;
    QStringList contentGaps;
    QStringList entityObservations;
    QList<QuestionAnswer> questions;
    QStringList recommendations;

    Json toJson() const;
    // Strict: every key required with its type, other keys ignored, no length checks.
    static LocalAIReport fromJson(const Json& object);

    bool operator==(const LocalAIReport&) const = default;
};

// One page review's report with the page text it was made from.
struct AIAnalysisResult {
    LocalAIReport report;
    QString sourceText;

    bool operator==(const AIAnalysisResult&) const = default;
};

} // namespace larkspire
