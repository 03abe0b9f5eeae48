#include "foundation/learningmodules/ControllerExercise.h"

#include "foundation/learningmodules/detail/ExerciseJson.h"

#include <array>

ControllerExercise::ControllerExercise(const std::string& prompt,
                                       const std::vector<ButtonEvent>& buttonEvents)
    : IExercise(nullptr, prompt, "", 1, ""), m_buttonEvents(buttonEvents)
{
}

ControllerExercise::ControllerExercise(ExerciseServices* core, const std::string& prompt,
                                       const std::string& explanation, int32_t possiblePoints,
                                       const std::vector<ButtonEvent>& buttonEvents)
    : IExercise(core, prompt, explanation, possiblePoints, ""), m_buttonEvents(buttonEvents)
{
}

std::string ControllerExercise::GetButtonName(Qe::VR::IController::Button button)
{
    static const std::array<const char*, 5> names = {"Menu", "A/X", "Grip", "Touchpad", "Trigger"};
    const int32_t code = int32_t(button);
    return code >= 0 && code < int32_t(names.size()) ? names[size_t(code)] : "";
}

Json::Value ControllerExercise::GetAsJson()
{
    Json::Value json(Json::objectValue);
    json["version"] = m_version;
    json["prompt"] = m_prompt;
    Json::Value buttons(Json::arrayValue);
    for (const ButtonEvent& event : m_buttonEvents)
        buttons.append(int32_t(event.button));
    json["buttons"] = buttons;
    return json;
}

bool ControllerExercise::LoadFromJson(const Json::Value& json)
{
    int32_t version = 0;
    const Json::Value* buttons = nullptr;
    if (!ExerciseJson::ReadInt(json, "version", version) ||
        !ExerciseJson::ReadArray(json, "buttons", buttons))
        return false;
    std::vector<ButtonEvent> events;
    for (const Json::Value& code : *buttons)
    {
        if (!code.isNumeric() || !code.isConvertibleTo(Json::intValue))
            continue;
        events.emplace_back(Qe::VR::IController::Button(code.asInt()));
    }
    m_version = version;
    m_prompt = ExerciseJson::TextMember(json, "prompt");
    m_buttonEvents = std::move(events);
    return true;
}
