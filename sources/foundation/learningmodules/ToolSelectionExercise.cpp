#include "foundation/learningmodules/ToolSelectionExercise.h"

#include "foundation/learningmodules/ExerciseButton.h"

#include "foundation/learningmodules/detail/ExerciseJson.h"

ToolSelectionExercise::ToolSelectionExercise(ExerciseServices* core, const std::string& prompt,
                                             const std::string& explanation, int32_t possiblePoints,
                                             const std::string& tool1, const std::string& tool2)
    : IExercise(core, prompt, explanation, possiblePoints, ""), m_tool1(tool1), m_tool2(tool2)
{
}

Json::Value ToolSelectionExercise::GetAsJson()
{
    Json::Value json(Json::objectValue);
    json["version"] = m_version;
    json["prompt"] = m_prompt;
    json["tool1"] = m_tool1;
    json["tool2"] = m_tool2;
    return json;
}

bool ToolSelectionExercise::LoadFromJson(const Json::Value& json)
{
    int32_t version = 0;
    if (!ExerciseJson::ReadInt(json, "version", version) || !ExerciseJson::Has(json, "prompt") ||
        !ExerciseJson::Has(json, "tool1") || !ExerciseJson::Has(json, "tool2"))
        return false;
    m_version = version;
    m_prompt = ExerciseJson::TextMember(json, "prompt");
    m_tool1 = ExerciseJson::TextMember(json, "tool1");
    m_tool2 = ExerciseJson::TextMember(json, "tool2");
    return true;
}

void ToolSelectionExercise::Complete()
{
    IExercise::Complete();
    m_results.earnedPoints = m_possiblePoints;
}

void ToolSelectionExercise::Init(ExerciseServices* core)
{
    InitWithWrappedPrompt(core);
}

void ToolSelectionExercise::Update(float /*deltaSeconds*/)
{
    const std::string primary =
        m_core ? m_core->GetHandToolName(m_toolchain.lock().get(), true) : "";
    const std::string secondary =
        m_core ? m_core->GetHandToolName(m_toolchain.lock().get(), false) : "";
    const bool satisfied = (primary == m_tool1 && (m_tool2.empty() || secondary == m_tool2)) ||
                           (secondary == m_tool1 && (m_tool2.empty() || primary == m_tool2));
    if (satisfied)
        Complete();
    else
        ExerciseScene::ShowPrompt(m_core, m_prompt);
}
