#pragma once
#include "common/VeApi.h"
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
    Json::Value GetAsJson() override;
    // Needs both keys.
    bool LoadFromJson(const Json::Value& json) override;
    void Complete() override;

    int32_t GetVersion() const { return m_version; }

protected:
    int32_t m_version = k_promptExerciseVersion;

    friend class ExerciseBodies;
};
