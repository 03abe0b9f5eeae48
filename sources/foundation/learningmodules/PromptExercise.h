#pragma once
#include "common/VeApi.h"
#include "foundation/learningmodules/ExerciseButton.h"
#include "foundation/learningmodules/ExerciseVersions.h"
#include "foundation/learningmodules/IExercise.h"

#include <string>

// A message the user reads and confirms with "Continue".
class VE_API PromptExercise : public IExercise
{
public:
    PromptExercise() = default;
    explicit PromptExercise(const std::string& prompt);
    PromptExercise(ExerciseServices* core, const std::string& prompt,
                   const std::string& explanation, int32_t possiblePoints);

    Types GetExerciseType() override { return Prompt; }
    // {"version", "prompt"}.
    VE_INTERNAL Json::Value GetAsJson() override;
    // Needs both keys.
    VE_INTERNAL bool LoadFromJson(const Json::Value& json) override;
    // Word-wraps the prompt for the heads-up display.
    void Init(ExerciseServices* core) override;
    // Closes and locks the menu and makes the "Continue" button.
    void Start() override;
    // The prompt, and the "Continue" button in front of the user.
    void Update(float deltaSeconds) override;
    void Stop() override;
    // Earns the possible points; the button goes.
    void Complete() override;

    int32_t GetVersion() const { return m_version; }
    const ExerciseButton& GetContinueButton() const { return m_continueButton; }
    // The scene group of the button: one per exercise of the running module.
    std::string GetButtonGroup() const;

protected:
    void RemoveButton();

    int32_t m_version = k_promptExerciseVersion;
    ExerciseButton m_continueButton;

    friend class ExerciseBodies;
};
