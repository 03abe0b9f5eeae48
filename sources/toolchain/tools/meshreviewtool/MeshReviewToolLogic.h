#pragma once
#include "common/VeApi.h"
#include "qeframework/qetexture/Texture.h"
#include "toolchain/ToolchainComponent.h"

#include <glm/glm.hpp>
#include <memory>

class MeshReviewToolScene;
class MeshSet;
class VoxelProject;

// The mesh review tool's logic. In review mode (the current project's mesh set reviews one tag
// at a time), the radial menu grades the reviewed tag "Good" (1) or "Bad" (2) or skips it, each
// moving on to the next ungraded tag, and "Undo" removes the last group of markers of the
// reviewed tag; while the trigger is held markers are painted in the scene's colour at the tip
// or, in laser mode, where the pointer ray meets the meshes, one each time the point has moved
// 0.025 / the project's scale; in the eraser colour (7) a release removes the nearest marker
// within 0.02. Outside review mode the tip reads "Please enable Mesh Review to use this tool".
// Marker positions are in the mesh set's coordinates (the inverse of MeshSet::GetSetMatrix).
class VE_API MeshReviewToolLogic : public ToolchainComponent
{
public:
    static constexpr float kMarkerStep = 0.025f;
    static constexpr float kEraseRadius = 0.02f;
    static constexpr float kRayCap = 100.0f;

    explicit MeshReviewToolLogic(Tool* tool) : ToolchainComponent(tool) {}
    ~MeshReviewToolLogic() override;
    static int GetTypeIndex() { return TypeIndexOf<MeshReviewToolLogic>(); }

    bool OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float seconds) override;
    bool IsHidden() override { return false; }
    bool IsDisabled() override;

    void SetLaserMode(bool on) { m_isLaserMode = on; }
    bool GetLaserMode() const { return m_isLaserMode; }
    bool IsTriggerHeld() const { return m_isTriggerHeld; }
    glm::vec3 GetLaserHit() const { return m_laserHit; }

    // The radial actions (nothing outside review mode).
    void Grade(int grade);
    void Skip();
    void Undo();
    // "meshReview_update" to the menus (channel 1), so that an open review list refreshes.
    void SendReviewUpdate() const;

private:
    VoxelProject* ReviewProject() const;
    MeshReviewToolScene* Scene() const;
    int ColorIndex() const;
    glm::vec3 TipInSet(const MeshSet& set) const;
    void CastLaser(VoxelProject& project, MeshSet& set, bool gate, int color);
    void DrawCursor(VoxelProject& project, MeshSet& set, bool gate, int color);
    void Release(VoxelProject& project);
    void ShowEnableText() const;

    bool m_isTriggerHeld = false;
    bool m_isLaserMode = false;
    glm::vec3 m_lastPoint{0.0f};
    glm::vec3 m_laserHit{0.0f};
    Qe::TexturePtr m_checkMarkIcon;
    Qe::TexturePtr m_badIcon;
    Qe::TexturePtr m_skipIcon;
    Qe::TexturePtr m_undoIcon;
};
