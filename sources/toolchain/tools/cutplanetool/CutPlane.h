#pragma once
#include "common/VeApi.h"
#include "qeframework/qetexture/Texture.h"
#include "toolchain/ToolchainComponent.h"

#include <glm/glm.hpp>
#include <string>

class CutPlaneToolMenuHandler;
class GeometryRenderer;
class UserGeometrySync;
class CutPlaneToolScene;
class HexaRadialMenuComponent;
class ITransformation;
class VoxelProject;

// The cut-plane tool's logic: while the trigger is held a blade through the controller's tip
// cuts the current project, into its current slot of ten, or as a slab of two facing planes
// "slabWidthR"/"slabWidthL" apart; the attached project, while it is bound, takes the same cut
// in its own coordinates. The radial menu steps to the next slot, shows or hides the raw-data
// patch beside the blade, resets every cut and switches between planes and slabs; the scene's
// dial widens or narrows the slab. Every change is shared with the session and re-records the
// world-state key frame under the time cursor. A blade whose normal is zero or not finite
// leaves the slot as it was. Each frame draws the blade, the outline of the current slot (of
// all ten with "showAllPlanes") and, while cutting snapped to an axis, the slice's name.
class VE_API CutPlane : public ToolchainComponent
{
public:
    static constexpr int kSlots = 10;
    static constexpr float kTipOffset = 0.07f;

    explicit CutPlane(Tool* tool);
    ~CutPlane() override;
    static int GetTypeIndex() { return TypeIndexOf<CutPlane>(); }

    bool OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float seconds) override;
    // The blade of another participant's hand (or of the recorded one).
    void DrawRemote(const RemoteHand& remote) override;
    bool IsHidden() override { return false; }
    bool IsDisabled() override { return false; }

    // The textured blade in front of the controller (orientation C, position P, in the room),
    // tilted by the angle offset in degrees, on the side away from the other hand.
    void DrawBlades(float angleOffset, const glm::mat4& controllerMatrix,
                    const glm::vec3& controllerPosition, bool rightHand);
    // The dashed outline where a slot's plane meets the current project's box.
    void DrawCutOutline(int slot);
    // The dashes of a plane's outline on the box (project coordinates, dash length in project
    // units), each handed to the session's sync when given; a snapped plane that misses the
    // box is outlined on the box's nearest face.
    static void EmitDashedOutline(GeometryRenderer& renderer, UserGeometrySync* sync,
                                  const glm::vec4& plane, const glm::vec3& min,
                                  const glm::vec3& max, bool snapped, float dash,
                                  const glm::ivec4& colour);
    void ShowSlabClippingState(bool on);
    void ShowPatchState(bool on);

    // The radial actions.
    void NextCut();
    void ResetCuts();
    void ToggleSlabClipping();
    void TogglePatch();
    // The plane and the slab from m_tip and m_direction; false (nothing written) when the
    // blade's normal is zero or not finite.
    bool ApplyPlaneCut();
    bool ApplySlab();
    float GetSlabWidthStep() const;

    // The blade's normal carried into a project's coordinates (snapped on request); false
    // for a normal that is zero or not finite.
    bool ProjectNormal(const ITransformation& transformation, bool snap, glm::vec3& normal) const;
    // The blade frame in project coordinates, or its axis-aligned form while snapped.
    glm::mat4 ComputePatchPose(const glm::mat4& bladeMatrix) const;

    bool IsCutting() const { return m_isCutting; }
    const glm::vec3& GetCutTip() const { return m_tip; }
    const glm::vec3& GetCutDirection() const { return m_direction; }
    bool GetShowAllPlanes() const { return m_showAllPlanes; }
    void SetShowAllPlanes(bool show) { m_showAllPlanes = show; }
    bool GetSnapToAxis() const { return m_snapToAxis; }
    void SetSnapToAxis(bool snap) { m_snapToAxis = snap; }

    // The controller frame the blade follows: the controller's own matrix where `own` (the
    // headsets whose controllers hold the blade untilted), else its pointer matrix, tilted
    // like the pointing ray.
    static glm::mat4 BladeFrame(const Qe::VR::IController& controller, bool own);
    // Whether a headset kind (or a participant's published hardware type) takes the
    // controller's own matrix.
    static bool UsesOwnMatrix(int32_t headsetKind, bool remote);

    // The key of a hand: base + "R" or "L".
    static std::string HandKey(const char* base, bool right);

private:
    VoxelProject* CurrentProject() const;
    CutPlaneToolScene* Scene() const;
    CutPlaneToolMenuHandler* Menu() const;
    HexaRadialMenuComponent* Radial() const;
    void FollowDial(bool rightHand);
    void Cut(const glm::mat4& controllerMatrix, const glm::vec3& controllerPosition, bool right);
    void DrawSliceLabel();
    void ShareCutPlanes(VoxelProject& project) const;
    void RecordKeyFrame() const;
    void Pulse() const;

    glm::vec3 m_tip{0.0f};
    glm::vec3 m_direction{0.0f};
    bool m_isCutting = false;
    bool m_showAllPlanes = false;
    bool m_snapToAxis = false;
    Qe::TexturePtr m_lockCutIcon;
    Qe::TexturePtr m_resetCutIcon;
    Qe::TexturePtr m_slabOnIcon;
    Qe::TexturePtr m_slabOffIcon;
    Qe::TexturePtr m_patchOnIcon;
    Qe::TexturePtr m_patchOffIcon;
};
