#pragma once

#include "core/Json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace larkspire {

// The structured content review: the shape the model must return and the stored form.
struct LocalAIReport
{
    struct QuestionAnswer
    {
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

    // What one model answer may hold: far above real answers, far below what would strain the
    // project file that keeps it (a model server may answer with megabytes).
    static constexpr qsizetype maximumAnswerTextLength = 8000; // code units of one text
    static constexpr qsizetype maximumAnswerListCount = 50; // entries of one list
    // Throws MessageError naming the field and its size when a text or list is longer.
    static void checkAnswerText(const QString& text, const char* field);
    static void checkAnswerList(qsizetype count, const char* field);
    // The report of a model answer: fromJson, then every text and list within the bounds above.
    static LocalAIReport fromModelAnswer(const Json& object);

    bool operator==(const LocalAIReport&) const = default;
};

// One page review's report with the page text it was made from.
struct AIAnalysisResult
{
    LocalAIReport report;
    QString sourceText; // the page text the model read
    // Set when the page was too long for the model and only its first part was read: "The model read
    // the first 15,200 of 22,000 characters of this page."
    std::optional<QString> readNote;

    bool operator==(const AIAnalysisResult&) const = default;
};

// One project review's report.
struct ProjectReviewResult
{
    LocalAIReport report;
    // Set when every page's text was shortened alike for the model: "The model read the first 4,100
    // characters of each page's text."
    std::optional<QString> readNote;

    bool operator==(const ProjectReviewResult&) const = default;
};

} // namespace larkspire
