#include "foundation/learningmodules/PromptExercise.h"

#include "foundation/learningmodules/detail/ExerciseJson.h"

PromptExercise::PromptExercise(const std::string& prompt) : IExercise(nullptr, prompt, "", 0, "") {}

PromptExercise::PromptExercise(ExerciseServices* core, const std::string& prompt,
                               const std::string& explanation, int32_t possiblePoints)
    : IExercise(core, prompt, explanation, possiblePoints, "")
{
}

Json::Value PromptExercise::GetAsJson()
{
    Json::Value json(Json::objectValue);
    json["version"] = m_version;
    json["prompt"] = m_prompt;
    return json;
}

bool PromptExercise::LoadFromJson(const Json::Value& json)
{
    int32_t version = 0;
    if (!ExerciseJson::ReadInt(json, "version", version) || !ExerciseJson::Has(json, "prompt"))
        return false;
    m_version = version;
    m_prompt = ExerciseJson::TextMember(json, "prompt");
    return true;
}

void PromptExercise::Complete()
{
    IExercise::Complete();
    m_results.earnedPoints = m_possiblePoints;
}
