#include "foundation/learningmodules/ControllerExercise.h"

#include "foundation/learningmodules/ExerciseButton.h"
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

bool ControllerExercise::IsWindowsMixedRealityController(const std::string& modelNumber)
{
    return modelNumber == "WindowsMR: 0x045E/0x066A/0/1" ||
           modelNumber == "WindowsMR: 0x045E/0x066A/0/2";
}

std::string ControllerExercise::GetPromptButtonName(Qe::VR::IController::Button button, bool oculus,
                                                    bool windowsMixedReality)
{
    if (button != Qe::VR::IController::FaceButton)
        return GetButtonName(button);
    if (oculus)
        return "A/X";
    return windowsMixedReality ? "B/Y" : "Grip";
}

void ControllerExercise::Update(float /*deltaSeconds*/)
{
    ExerciseScene::ShowPrompt(m_core, m_prompt);
}

void ControllerExercise::Init(ExerciseServices* core)
{
    m_core = core;
    m_prompt.clear();
    PrepareResults();
}

void ControllerExercise::Start()
{
    m_isStarted = true;
    m_prompt.clear();
    const bool oculus = m_core && m_core->GetVRState() == 2;
    const bool windowsMixedReality =
        m_core && (IsWindowsMixedRealityController(m_core->GetControllerModelNumber(true)) ||
                   IsWindowsMixedRealityController(m_core->GetControllerModelNumber(false)));
    std::string names;
    for (const ButtonEvent& event : m_buttonEvents)
    {
        if (!names.empty())
            names += " + ";
        names += GetPromptButtonName(event.button, oculus, windowsMixedReality);
    }
    m_prompt = "Press " + names;
}

bool ControllerExercise::IsCompleteOn(const Qe::VR::IControllerPtr& controller)
{
    const bool oculus = m_core && m_core->GetVRState() == 2;
    const bool primary =
        m_core && m_core->IsPrimaryController(m_toolchain.lock().get(), controller);
    const bool windowsMixedReality =
        m_core && IsWindowsMixedRealityController(m_core->GetControllerModelNumber(primary));
    const std::vector<int32_t>& states = controller->GetButtonStates();
    for (const ButtonEvent& event : m_buttonEvents)
    {
        int32_t code = int32_t(event.button);
        // Elsewhere the A/X entry is the grip, as the prompt says.
        if (code == Qe::VR::IController::FaceButton && !oculus && !windowsMixedReality)
            code = Qe::VR::IController::Grip;
        // A code the controller has no word for is never held.
        if (code < 0 || size_t(code) >= states.size() ||
            !(states[size_t(code)] & Qe::VR::IController::kPressed))
            return false;
    }
    return true;
}

bool ControllerExercise::OnPress(Qe::VR::IControllerPtr controller,
                                 Qe::VR::IControllerPtr otherController,
                                 Qe::VR::IController::Button /*button*/)
{
    for (const Qe::VR::IControllerPtr& hand : {controller, otherController})
    {
        if (hand && IsCompleteOn(hand))
        {
            m_results.earnedPoints = m_possiblePoints;
            Complete();
            return false;
        }
    }
    return false;
}
