#include "foundation/learningmodules/MultipleChoiceExercise.h"

#include "foundation/learningmodules/detail/ExerciseJson.h"

MultipleChoiceExercise::MultipleChoiceExercise(ExerciseServices* core, const std::string& prompt,
                                               const std::string& explanation,
                                               int32_t possiblePoints,
                                               const std::vector<std::string>& possibleAnswers,
                                               const std::string& correctAnswer)
    : IExercise(core, prompt, explanation, possiblePoints, ""), m_options(possibleAnswers),
      m_answer(correctAnswer)
{
}

MultipleChoiceExercise::MultipleChoiceExercise(const std::string& prompt,
                                               const std::vector<std::string>& options,
                                               const std::string& answer, int32_t questionType)
    : IExercise(nullptr, prompt, "", 1, ""), m_options(options), m_answer(answer),
      m_questionType(questionType)
{
}

void MultipleChoiceExercise::Init(ExerciseServices* core)
{
    IExercise::Init(core);
    m_results.correctAnswer = m_answer;
}

Json::Value MultipleChoiceExercise::GetAsJson()
{
    Json::Value json(Json::objectValue);
    json["version"] = m_version;
    json["prompt"] = m_prompt;
    json["type"] = m_questionType;
    json["options"] = ExerciseJson::TextArray(m_options);
    json["answer"] = m_answer;
    return json;
}

bool MultipleChoiceExercise::LoadFromJson(const Json::Value& json)
{
    int32_t version = 0;
    const Json::Value* options = nullptr;
    if (!ExerciseJson::ReadInt(json, "version", version) ||
        !ExerciseJson::ReadArray(json, "options", options) || !ExerciseJson::Has(json, "answer"))
        return false;
    int32_t type = 0;
    if (ExerciseJson::Has(json, "type") && !ExerciseJson::ReadInt(json, "type", type))
        type = 0;
    m_version = version;
    m_prompt = ExerciseJson::TextMember(json, "prompt");
    m_questionType = type;
    m_options = ExerciseJson::TextElements(*options, "options");
    m_answer = ExerciseJson::TextMember(json, "answer");
    return true;
}
