#include "ai/LocalAIReport.h"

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

} // namespace larkspire
