#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolchainComponent.h"

#include <glm/glm.hpp>
#include <string>

class VoxelProject;

// Moves the selected surface mesh of the main project (or, when that has none, of the attached
// project) rigidly with the controller of its tool's hand. The selector logic of the same tool
// begins a grab after the trigger has been held on a selection and ends it on a release; a
// headset's missed release ends it too. Every grab frame the mesh follows the hand's motion
// since the grab began, taken in the project's frame (so a turn of the world during the grab
// keeps the mesh in the hand), and is sent to the session; its transform is stored
// ("meshTransform::<name>") once, when the grab ends. A mesh that leaves its set while grabbed
// ends the grab with a warning.
class VE_API MeshMover : public ToolchainComponent
{
public:
    enum GrabState : int32_t
    {
        Idle = 0,
        MovingMain = 1,
        MovingAttached = 2,
    };
    static constexpr float kTickDistance = 0.05f;
    static constexpr float kTickStrength = 0.5f;

    explicit MeshMover(Tool* tool) : ToolchainComponent(tool) {}
    ~MeshMover() override;
    static int GetTypeIndex() { return TypeIndexOf<MeshMover>(); }

    void BeginGrab(const Qe::VR::IControllerPtr& controller);
    void EndGrab(const Qe::VR::IControllerPtr& controller);
    void Update(float seconds) override;
    bool IsHidden() override { return false; }

    int32_t GetGrabState() const { return m_grabState; }
    const std::string& GetGrabbedMesh() const { return m_meshName; }
    // The hand's pose in the project's frame: translate(project point of the hand) x the
    // project's inverse rotation x the hand's world orientation.
    glm::mat4 HandPose(const Qe::VR::IControllerPtr& controller, VoxelProject& project) const;

private:
    VoxelProject* GrabbedProject() const;
    void Store();

    int32_t m_grabState = Idle;
    glm::mat4 m_grabPose{1.0f};
    glm::mat4 m_meshAtGrab{1.0f};
    glm::vec3 m_lastPulsePosition{0.0f};
    // What the grab moves: the project (compared with the open ones, never followed when
    // closed) and the mesh's name.
    VoxelProject* m_project = nullptr;
    std::string m_meshName;
};
