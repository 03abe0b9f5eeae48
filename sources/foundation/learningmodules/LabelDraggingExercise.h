#pragma once
#include "common/VeApi.h"
#include "foundation/learningmodules/ExerciseVersions.h"
#include "foundation/learningmodules/IExercise.h"

#include <glm/vec3.hpp>
#include <string>
#include <vector>

// An exercise in which the user drags labels onto their targets in a project; label i has
// its text, its target position (project coordinates) and its size.
class VE_API LabelDraggingExercise : public IExercise
{
public:
    LabelDraggingExercise() = default;
    LabelDraggingExercise(const std::string& prompt, const std::string& projectName,
                          const std::vector<std::string>& labelTexts,
                          const std::vector<glm::vec3>& labelPositions,
                          const std::vector<float>& labelSizes);
    LabelDraggingExercise(ExerciseServices* core, const std::string& prompt,
                          const std::string& explanation, int32_t possiblePoints,
                          const std::string& projectName,
                          const std::vector<std::string>& labelTexts,
                          const std::vector<glm::vec3>& labelPositions,
                          const std::vector<float>& labelSizes);

    Types GetExerciseType() override { return LabelDragging; }
    bool RequiresProject() override { return true; }
    // {"version", "prompt", "project", "labels": [{"label", "pos": {"x", "y", "z"},
    // "size"}]}; the list is written also when empty.
    Json::Value GetAsJson() override;
    // Needs "version" and a "labels" list (an empty one too); the labels replace the old
    // ones, and elements that are no objects are skipped.
    bool LoadFromJson(const Json::Value& json) override;

    std::vector<std::string> GetLabelTexts() const { return m_labelTexts; }
    std::vector<glm::vec3> GetLabelPositions() const { return m_labelPositions; }
    std::vector<float> GetLabelPositionSizes() const { return m_labelSizes; }
    int32_t GetVersion() const { return m_version; }

private:
    std::vector<std::string> m_labelTexts;
    std::vector<glm::vec3> m_labelPositions;
    std::vector<float> m_labelSizes;
    int32_t m_version = k_LabelDraggingExerciseVersion;

    friend class ExerciseBodies;
};
