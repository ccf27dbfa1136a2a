/*
 * Converts the content review to and from its JSON form and bounds what one model answer may hold.
 * toJson writes the five top-level keys, with questions as an array of objects. fromJson reads
 * every key through the json require helpers, so a missing key or a wrong type fails the whole
 * decode. fromModelAnswer runs fromJson first and then checks each text and list against the
 * limits, so only a structurally whole report is ever measured.
 */
#include "ai/LocalAIReport.h"

#include "core/Error.h"

#include <QLocale>

#include <nlohmann/json.hpp>

namespace larkspire {

Json LocalAIReport::QuestionAnswer::toJson() const
{
    Json object = Json::object();
    object["question"] = json::fromString(question);
    object["answer"] = json::fromString(answer);
    object["evidence"] = json::fromString(evidence);
    return object;
}

LocalAIReport::QuestionAnswer LocalAIReport::QuestionAnswer::fromJson(const Json& object)
{
    // The object check is given "questions", the list this entry belongs to, so a failure names
    // that list rather than the entry itself.
    json::requireObject(object, "questions");
    QuestionAnswer qa;
    qa.question = json::requireString(object, "question");
    qa.answer = json::requireString(object, "answer");
    qa.evidence = json::requireString(object, "evidence");
    return qa;
}

Json LocalAIReport::toJson() const
{
    Json object = Json::object();
    object["businessUnderstanding"] = json::fromString(businessUnderstanding);
    object["contentGaps"] = json::fromStrings(contentGaps);
    object["entityObservations"] = json::fromStrings(entityObservations);
    Json list = Json::array();
    for (const auto& qa : questions)
        list.push_back(qa.toJson());
    object["questions"] = std::move(list);
    object["recommendations"] = json::fromStrings(recommendations);
    return object;
}

LocalAIReport LocalAIReport::fromJson(const Json& object)
{
    json::requireObject(object, "report");
    LocalAIReport report;
    report.businessUnderstanding = json::requireString(object, "businessUnderstanding");
    report.contentGaps = json::requireStrings(object, "contentGaps");
    report.entityObservations = json::requireStrings(object, "entityObservations");
    for (const Json& element : json::requireArray(object, "questions"))
        report.questions.append(QuestionAnswer::fromJson(element));
    report.recommendations = json::requireStrings(object, "recommendations");
    return report;
}

void LocalAIReport::checkAnswerText(const QString& text, const char* field)
{
    // Sizes are QString lengths in UTF-16 code units, so 8,000 is allowed and 8,001 throws;
    // QLocale::c() prints the numbers without digit grouping.
    if (text.size() > maximumAnswerTextLength)
        throw MessageError(
            QStringLiteral("The model’s answer is too long: a text in “%1” has %2 characters; at most %3 are accepted.")
                .arg(QLatin1String(field), QLocale::c().toString(text.size()),
                     QLocale::c().toString(maximumAnswerTextLength)));
}

void LocalAIReport::checkAnswerList(qsizetype count, const char* field)
{
    if (count > maximumAnswerListCount)
        throw MessageError(
            QStringLiteral("The model’s answer is too long: “%1” has %2 entries; at most %3 are accepted.")
                .arg(QLatin1String(field), QLocale::c().toString(count),
                     QLocale::c().toString(maximumAnswerListCount)));
}

LocalAIReport LocalAIReport::fromModelAnswer(const Json& object)
{
    LocalAIReport report = fromJson(object);
    checkAnswerText(report.businessUnderstanding, "businessUnderstanding");
    // Each list is checked for its entry count before its texts, so an overlong list is reported
    // by count even if its entries are also too long.
    const auto checkTexts = [](const QStringList& list, const char* field) {
        checkAnswerList(list.size(), field);
        for (const QString& text : list)
            checkAnswerText(text, field);
    };
    checkTexts(report.contentGaps, "contentGaps");
    checkTexts(report.entityObservations, "entityObservations");
    checkTexts(report.recommendations, "recommendations");
    // All three texts of a question are reported under "questions"; the first text over the limit
    // throws and ends the check.
    checkAnswerList(report.questions.size(), "questions");
    for (const QuestionAnswer& qa : report.questions) {
        checkAnswerText(qa.question, "questions");
        checkAnswerText(qa.answer, "questions");
        checkAnswerText(qa.evidence, "questions");
    }
    return report;
}

} // namespace larkspire
