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

void PromptExercise::Init(ExerciseServices* core)
{
    InitWithWrappedPrompt(core);
}

std::string PromptExercise::GetButtonGroup() const
{
    return "PromptExercise_" + std::to_string(m_index) + "_" + m_prompt;
}

void PromptExercise::Start()
{
    m_isStarted = true;
    if (m_core)
    {
        if (m_core->IsMenuOpen())
            m_core->PressMenuButton();
        m_core->SetMenuButtonEnabled(false);
    }
    // Made here, not when the module starts, so that only the running exercise's button
    // can be pressed.
    RemoveButton();
    m_continueButton = ExerciseScene::CreateButton(
        m_core, [this] { Complete(); }, GetButtonGroup(), "Continue");
}

void PromptExercise::Update(float /*deltaSeconds*/)
{
    ExerciseScene::ShowPrompt(m_core, m_prompt);
    ExerciseScene::PlaceContinueButton(m_core, m_continueButton, 0.125f, 0.1f,
                                       ExerciseScene::k_promptColour,
                                       ExerciseScene::k_completeHoverColour);
}

void PromptExercise::RemoveButton()
{
    ExerciseScene::RemoveButton(m_core, m_continueButton, GetButtonGroup());
}

void PromptExercise::Stop()
{
    IExercise::Stop();
    if (m_core)
        m_core->SetMenuButtonEnabled(true);
    RemoveButton();
}

void PromptExercise::Complete()
{
    IExercise::Complete();
    if (m_core)
        m_core->SetMenuButtonEnabled(true);
    RemoveButton();
    m_results.earnedPoints = m_possiblePoints;
}
