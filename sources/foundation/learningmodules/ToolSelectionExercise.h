#pragma once
#include "common/VeApi.h"
#include "foundation/learningmodules/ExerciseVersions.h"
#include "foundation/learningmodules/IExercise.h"

#include <string>

// An exercise that completes once the hands hold the named tools (the second may be empty).
class VE_API ToolSelectionExercise : public IExercise
{
public:
    ToolSelectionExercise() = default;
    ToolSelectionExercise(ExerciseServices* core, const std::string& prompt,
                          const std::string& explanation, int32_t possiblePoints,
                          const std::string& tool1, const std::string& tool2);

    Types GetExerciseType() override { return ToolSelection; }
    // {"version", "prompt", "tool1", "tool2"}.
    VE_INTERNAL Json::Value GetAsJson() override;
    // Needs all four keys.
    VE_INTERNAL bool LoadFromJson(const Json::Value& json) override;
    // Word-wraps the prompt for the heads-up display.
    void Init(ExerciseServices* core) override;
    // Completes once the hands hold the tools (in either hand), else shows the prompt.
    void Update(float deltaSeconds) override;
    // Also earns the possible points.
    void Complete() override;

    std::string GetTool1() const { return m_tool1; }
    std::string GetTool2() const { return m_tool2; }
    int32_t GetVersion() const { return m_version; }

private:
    int32_t m_version = k_toolSelectionExerciseVersion;
    std::string m_tool1;
    std::string m_tool2;

    friend class ExerciseBodies;
};
