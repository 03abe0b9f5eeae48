#pragma once
#include "common/VeApi.h"
#include "qeframework/qetexture/Texture.h"
#include "toolchain/ToolchainComponent.h"
#include "toolchain/tools/transformationtool/PointPairFit.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class BaseProject;
class ITransformation;
class MeshSet;
class SurfaceMesh;
class TransformationToolServices;
class VoxelProject;

// The transformation tool's logic ("transformTool"): the trigger or the grip grabs the
// project placed in the room, the attached project, or the surfaces of either (surfaces-only
// mode), and moves it rigidly with one hand; with both hands on the same thing the pair of
// hands also turns and scales it. Both hands' instances share one grab snapshot, so that a
// grab one hand began is continued by two and carried on by the hand that still holds. With
// both projects open the tip inside one box grabs only that one, unless the project lock
// holds them together.
//
// The same class registers by point pairs: in Surfaces mode red and blue points placed at the
// tip align the surfaces onto the volume, in Projects mode the attached project onto the
// current one; confirming fits the least-squares similarity. The radial menu spins the data,
// shows a pointer ray, resets the surfaces and switches surfaces-only mode; a small axis
// marker is drawn at the tip of this and of every remote hand holding the tool.
//
// C is the project placed in the room, C' the current project as a volume, A the attached
// project. Main thread; the class-wide state is not locked.
class VE_API TransformationTool : public ToolchainComponent
{
public:
    enum GrabState : int32_t
    {
        NothingGrabbed = 0,
        CurrentGrabbed = 1,
        AttachedGrabbed = 2,
        BothGrabbed = 3,
    };
    enum PointSetMode : int32_t
    {
        NoPointSet = 0,
        SurfacesPointSet = 1,
        ProjectsPointSet = 2,
    };
    static constexpr float kTipOffset = 0.07f;
    static constexpr float kHapticStep = 0.05f;
    static constexpr float kHapticTick = 0.5f;
    static constexpr float kRejectionPulse = 2.0f;
    static constexpr float kMeshProximity = 0.05f;
    static constexpr float kHoverRadius = 0.015f;
    static constexpr size_t kMaxEntries = 100;
    static constexpr float kPointSize = 0.0035f;

    // What both hands share of a grab: the state and this hand's frames at grab start in the
    // grab space of C' and of A.
    struct GrabBlock
    {
        int32_t state = NothingGrabbed;
        glm::mat4 handFrameCurrent{1.0f};
        glm::mat4 handFrameAttached{1.0f};
    };

    explicit TransformationTool(Tool* tool);
    ~TransformationTool() override;
    static int GetTypeIndex() { return TypeIndexOf<TransformationTool>(); }

    bool OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float seconds) override;
    void DrawRemote(const RemoteHand& remote) override;
    bool IsHidden() override { return false; }

    // Grabbing.
    std::pair<glm::vec3, glm::vec3> GetHandPoints(bool attached) const;
    void StoreHandFrames(GrabBlock& block, const Qe::VR::IControllerPtr& controller) const;
    bool ComputeGrabTransforms(const Qe::VR::IControllerPtr& controller);
    bool PickMeshUnderTip(bool attached, const Qe::VR::IControllerPtr& controller);
    static bool IsTipInsideBox(const glm::vec3& point, const ITransformation& transformation,
                               float margin);
    void ApplyMeshSetTransform(bool attached);
    const GrabBlock& GetGrabBlock() const { return m_grab; }
    int32_t GetGrabState() const { return m_grab.state; }

    // Point pairs.
    void SetPointSetMode(int32_t mode);
    int32_t GetPointSetMode() const { return m_pointSetMode; }
    static void ClearPointSet();
    void ResetPointSetMode();
    static bool IsNextPointSecond();
    static bool HasEnoughPointPairs();
    static const std::vector<PointPair>& GetPointPairs();
    static bool GetProjectLock();
    static void SetProjectLock(bool lock);
    std::optional<glm::mat4> ComputeRegistration(const glm::mat4& surfaceTransform, bool surfaces);
    void UpdateRegistrationPoints();
    // The menu's confirm: true when the registration was applied; a refusal gives the
    // rejection pulse.
    bool ConfirmPointSet();
    bool IsHoveringPoint() const { return m_hoveringPoint; }

    // Radial actions and drawings.
    void ToggleRotateData();
    void TogglePointer();
    // Asks first; the answer "Reset" runs ResetSurfacesNow.
    void ResetSurfaces();
    void ResetSurfacesNow();
    void ToggleSurfacesOnly();
    void OnWristSelectionAction(const std::string& text);
    void DrawTipMarker(int32_t userSlot);
    bool IsPointerOn() const { return m_pointerOn; }
    // The label of radial slot 3 as last set.
    const std::string& GetSurfacesButtonLabel() const { return m_surfacesLabel; }

    // The class-wide snapshot back to its start values (tests).
    static void ResetSharedState();

private:
    TransformationToolServices* Services() const;
    VoxelProject* CurrentVoxel() const;
    VoxelProject* Attached() const;
    Qe::VR::IControllerPtr OtherController(const Qe::VR::IControllerPtr& controller) const;
    TransformationTool* OtherInstance(const Qe::VR::IControllerPtr& other) const;
    bool IsPlaying() const;
    void ApplyPlacement(BaseProject& project, const glm::mat4& placement);
    void ApplyToSelectedMesh(VoxelProject& project, const glm::mat4& m);
    void ApplyToMeshSet(VoxelProject& project, const glm::mat4& m);
    void StorePendingMesh();
    void Snapshot(bool attached, const glm::mat4& x);
    void SnapshotPlacement(bool attached);
    void SnapshotSet(bool attached);
    void SnapshotMesh(bool attached);
    bool BeginGrab(const Qe::VR::IControllerPtr& controller, const Qe::VR::IControllerPtr& other,
                   int32_t button);
    void TakeReleaseSnapshot(const Qe::VR::IControllerPtr& controller,
                             const Qe::VR::IControllerPtr& other);
    void ReanchorOther(const Qe::VR::IControllerPtr& other);
    void StoreAnchors(const std::pair<glm::vec3, glm::vec3>& h);
    void TwoHandTransform(bool surfacesAny);
    void ApplyOneHand(bool surfacesAny);
    void ShowBoxes(const Qe::VR::IControllerPtr& controller, bool surfacesAny);
    void PlacePoint(const Qe::VR::IControllerPtr& controller);
    void SetSurfacesButton(bool on);
    void DrawPointer(const Qe::VR::IControllerPtr& controller);
    void DrawMarker(const Qe::VR::IControllerPtr& controller, int32_t userSlot);
    glm::mat4 WorldOrientation(const Qe::VR::IController& controller) const;
    glm::vec3 WorldPosition(const Qe::VR::IController& controller) const;

    bool m_hoveringPoint = false;
    GrabBlock m_grab;
    glm::vec3 m_lastPulsePosition{0.0f};
    glm::mat4 m_newAttachedTransform{1.0f};
    glm::mat4 m_newCurrentTransform{1.0f};
    bool m_pointerOn = false;
    bool m_mirrorModeSeen = false;
    Qe::TexturePtr m_teleportIcon;
    Qe::TexturePtr m_resetMeshIcon;
    Qe::TexturePtr m_laserPointerIcon;
    Qe::TexturePtr m_surfaceOnlyOnIcon;
    Qe::TexturePtr m_surfaceOnlyOffIcon;
    Qe::TexturePtr m_rotateDataIcon;
    std::string m_surfacesLabel = "Transform Surfaces Only";
    int32_t m_pointSetMode = NoPointSet;
    // The mesh this hand moved, stored when the hand lets go.
    std::pair<VoxelProject*, std::string> m_meshToStore{nullptr, std::string()};
};
