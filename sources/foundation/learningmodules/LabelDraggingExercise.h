#pragma once
#include "common/VeApi.h"
#include "foundation/learningmodules/ExerciseButton.h"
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
    VE_INTERNAL Json::Value GetAsJson() override;
    // Needs "version" and a "labels" list (an empty one too); the labels replace the old
    // ones, and elements that are no objects are skipped.
    VE_INTERNAL bool LoadFromJson(const Json::Value& json) override;

    // Word-wraps the prompt for the heads-up display.
    void Init(ExerciseServices* core) override;
    // Opens the project, gives the primary hand the label tool, locks the menu and makes
    // the "Continue" button.
    void Start() override;
    // While the exercise's project is current: its labels, the free targets and, once
    // every label is placed, the "Continue" button.
    void Update(float deltaSeconds) override;
    // Scores each placed label lying on the first target of its text; the project's own
    // labels return.
    void Complete() override;
    void Stop() override;

    // The world position of the nearest target strictly within reach of the position
    // (the first on a tie), else the position itself.
    glm::vec3 GetPositionCollision(const glm::vec3& worldPosition);
    // How near a drop must come to a target to snap onto it, growing with the zoom.
    float GetReach();
    const ExerciseButton& GetContinueButton() const { return m_continueButton; }

    std::vector<std::string> GetLabelTexts() const { return m_labelTexts; }
    std::vector<glm::vec3> GetLabelPositions() const { return m_labelPositions; }
    std::vector<float> GetLabelPositionSizes() const { return m_labelSizes; }
    int32_t GetVersion() const { return m_version; }

private:
    bool IsProjectCurrent();
    std::string GetButtonGroup() const { return "LabelDraggingExercise_" + m_prompt; }
    void RemoveButton();

    std::vector<std::string> m_labelTexts;
    std::vector<glm::vec3> m_labelPositions;
    std::vector<float> m_labelSizes;
    std::vector<ExercisePlacedLabel> m_savedPlacement;
    int32_t m_version = k_LabelDraggingExerciseVersion;
    bool m_labelsLoaded = false;
    ExerciseButton m_continueButton;

    friend class ExerciseBodies;
};
