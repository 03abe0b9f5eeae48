#pragma once
#include "common/VeApi.h"
#include "foundation/learningmodules/ExerciseVersions.h"
#include "foundation/learningmodules/IExercise.h"

#include <string>

// An exercise in which the user selects the named surface mesh of a project.
class VE_API MeshSelectionExercise : public IExercise
{
public:
    MeshSelectionExercise() = default;
    MeshSelectionExercise(const std::string& prompt, const std::string& meshName,
                          const std::string& projectName);
    MeshSelectionExercise(ExerciseServices* core, const std::string& prompt,
                          const std::string& explanation, int32_t possiblePoints,
                          const std::string& meshName, const std::string& projectName);

    Types GetExerciseType() override { return MeshSelection; }
    bool RequiresProject() override { return true; }
    // {"version", "prompt", "project", "mesh"}.
    VE_INTERNAL Json::Value GetAsJson() override;
    // Needs "version" and "mesh".
    VE_INTERNAL bool LoadFromJson(const Json::Value& json) override;
    // Word-wraps the prompt for the heads-up display.
    void Init(ExerciseServices* core) override;
    // Opens the project, gives the primary hand the mesh selector and locks the menu.
    void Start() override;
    // Clears the selection once, then completes when the named mesh is selected.
    void Update(float deltaSeconds) override;
    // Earns the points only when the named mesh was selected.
    void Complete() override;
    void Stop() override;
    std::string GetSelectedMeshName() const { return m_selectedMeshName; }

    std::string GetMeshName() const { return m_meshName; }
    int32_t GetVersion() const { return m_version; }

private:
    int32_t m_version = k_meshSelectionExerciseVersion;
    std::string m_meshName;
    bool m_selectionCleared = false;
    std::string m_selectedMeshName;

    friend class ExerciseBodies;
};
