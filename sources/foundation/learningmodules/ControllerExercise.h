#pragma once
#include "common/VeApi.h"
#include "foundation/learningmodules/ExerciseVersions.h"
#include "foundation/learningmodules/IExercise.h"

#include <string>
#include <vector>

// An exercise that asks the user to hold a combination of controller buttons.
class VE_API ControllerExercise : public IExercise
{
public:
    struct ButtonEvent
    {
        ButtonEvent() = default;
        explicit ButtonEvent(Qe::VR::IController::Button pressed) : button(pressed) {}

        int32_t version = k_controllerButtonExerciseVersion;
        Qe::VR::IController::Button button = Qe::VR::IController::Button(0);
        // Carried in learning-module files for the host; the exercise does not read it.
        bool isTouched = false;

        bool operator==(const ButtonEvent&) const = default;
    };

    ControllerExercise() = default;
    ControllerExercise(const std::string& prompt, const std::vector<ButtonEvent>& buttonEvents);
    ControllerExercise(ExerciseServices* core, const std::string& prompt,
                       const std::string& explanation, int32_t possiblePoints,
                       const std::vector<ButtonEvent>& buttonEvents);

    Types GetExerciseType() override { return Controller; }
    // Shows the prompt.
    void Update(float deltaSeconds) override;
    // Clears the prompt: Start builds it from the events for the runtime in use.
    void Init(ExerciseServices* core) override;
    // Completes when every event's button is held on the pressing hand's controller (or,
    // failing that, on the other one); never consumes the press.
    bool OnPress(Qe::VR::IControllerPtr controller, Qe::VR::IControllerPtr otherController,
                 Qe::VR::IController::Button button) override;
    void Start() override;
    // {"version", "prompt", "buttons": [code, ...]}; the list is written also when empty.
    VE_INTERNAL Json::Value GetAsJson() override;
    // Needs "version" and a "buttons" list (an empty one too); codes that are no whole
    // numbers are skipped.
    VE_INTERNAL bool LoadFromJson(const Json::Value& json) override;

    std::vector<ButtonEvent> GetButtonEvents() const { return m_buttonEvents; }
    // "Menu", "A/X", "Grip", "Touchpad", "Trigger" for codes 0 to 4; "" for any other.
    static std::string GetButtonName(Qe::VR::IController::Button button);
    int32_t GetVersion() const { return m_version; }
    // The model numbers of the Windows Mixed Reality motion controllers.
    static bool IsWindowsMixedRealityController(const std::string& modelNumber);
    // The name of a button in the prompt: code 1 reads "A/X" on the Oculus runtime, "B/Y"
    // on a Windows Mixed Reality controller and "Grip" elsewhere.
    static std::string GetPromptButtonName(Qe::VR::IController::Button button, bool oculus,
                                           bool windowsMixedReality);

private:
    bool IsCompleteOn(const Qe::VR::IControllerPtr& controller);

    int32_t m_version = k_controllerButtonExerciseVersion;
    std::vector<ButtonEvent> m_buttonEvents;

    friend class ExerciseBodies;
};
