#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolchainComponent.h"

#include <functional>
#include <glm/glm.hpp>
#include <memory>

class DenseVoxelRenderer;
class OctreeDriver;
class ROIManager;
class RoiToolScene;
class RoiToolServices;
class VoxelProject;
namespace Qe
{
class Texture;
}

// The region-of-interest tool's logic. In box mode (the region unlocked, or a mask-octree
// region open for resizing) a trigger press on a highlighted corner or edge drags it, a press
// in empty space draws a new box, and without the mask preview a press takes the octree cell
// under the tip as the region; a plain box locks on the release. In mask mode (locked, not
// resizing) the trigger paints or erases (grip held) the current mask with a sphere or cube
// brush, picks, merges or deletes masks under the tip, or dilates them, by the region
// manager's edit mode, each brush step shared with the session as a stroke. A six-way radial
// menu locks, unlocks and leaves the region, starts new masks and chooses the edit mode. All
// region and mask state lives in the current project's region manager and renderer; the
// logic keeps one hand's interaction. Without a current project the buttons do nothing.
class VE_API RoiToolLogic : public ToolchainComponent
{
public:
    enum EditMode
    {
        kPaint = 0,
        kSelect = 1,
        kMerge = 2,
        kDelete = 3,
        kDilate = 4
    };

    explicit RoiToolLogic(Tool* tool);
    ~RoiToolLogic() override;
    static int GetTypeIndex() { return TypeIndexOf<RoiToolLogic>(); }

    bool OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float seconds) override;
    bool IsHidden() override { return true; }

    void RebuildRadialMenu();
    // Forgets the trigger and the prompt (the project-dependent menus are rebuilt).
    void Reset();
    static void MarkSurfacesPending() { s_surfacesPending = true; }
    static bool GetSurfacesPending() { return s_surfacesPending; }
    void RefreshMaskStatistics(bool propagate, bool selectMode);
    float GetBrushRadius() const { return m_brushRadius; }
    void SetBrushSize(int steps);

    // The radial menu's callbacks.
    void LockRoi(bool lock);
    void DeactivateRoi();
    void NewMask();
    void PickAtTip() { RequestAtTip(0); }
    void MergeAtTip();
    void DeleteAtTip();
    // The region of the finest octree cell under the tip (project coordinates).
    void StartRoiAtOctreeCell(const glm::vec3& tip);

    int GetHintIcon() const { return m_hintIcon; }
    bool IsTriggerHeld() const { return m_isTriggerHeld; }
    bool IsErasing() const { return m_isErasing; }
    bool IsCreatingBox() const { return m_isCreatingBox; }
    bool IsDraggingCorner() const { return m_isDraggingCorner; }
    bool IsDraggingEdge() const { return m_isDraggingEdge; }
    bool IsBusyWithBox() const { return m_isDraggingEdge || m_isDraggingCorner || m_isCreatingBox; }
    bool IsPromptShown() const { return m_isPromptShown; }
    // The brush colour of the frame (before the stroke's darkening).
    glm::ivec4 GetBrushColor() const { return m_brushColor; }
    // The icon file of a hint code; empty for 0 and unknown codes.
    static const char* HintIconFile(int code);

private:
    void LoadIcons();
    RoiToolServices* Services() const;
    VoxelProject* CurrentProject() const;
    std::shared_ptr<DenseVoxelRenderer> Renderer() const;
    RoiToolLogic* OtherHandLogic() const;
    RoiToolScene* RoiScene() const;
    void DispatchShowMaskOctree(bool checked);
    bool PressTrigger(const Qe::VR::IControllerPtr& device);
    bool ReleaseTrigger(const Qe::VR::IControllerPtr& device);
    bool PressInMaskMode(VoxelProject& project, ROIManager& roi);
    bool ReleaseInMaskMode(VoxelProject& project, ROIManager& roi);
    void RequestAtTip(int operation);
    void MaskSection(VoxelProject& project, ROIManager& roi, bool hideHints);
    void Paint(VoxelProject& project, ROIManager& roi, DenseVoxelRenderer& dvr);
    void BoxSection(VoxelProject& project, ROIManager& roi, bool hideHints);
    void HighlightHandles(ROIManager& roi, const glm::mat4& toWorld, const glm::vec3& tipInProject,
                          const glm::vec3& tip);
    void ShowSurfacesPrompt(bool show);
    void DrawHint(bool hideHints);
    glm::mat4 DeviceWorldMatrix() const;
    void Publish(VoxelProject& project, const struct MaskStroke& stroke);

    static bool s_surfacesPending;

    glm::vec3 m_dragStart{0.0f};
    glm::vec3 m_releaseTip{0.0f};
    bool m_isTriggerHeld = false;
    bool m_isCreatingBox = false;
    bool m_isBoxFinished = false;
    bool m_isDraggingCorner = false;
    bool m_isDraggingEdge = false;
    bool m_isHandleHighlighted = false;
    bool m_isPromptShown = false;
    bool m_isErasing = false;
    int m_hintIcon = 0;
    float m_brushRadius = 0.02f;
    glm::ivec4 m_brushColor{255};
    std::function<void()> m_pickOp;
    std::function<void()> m_mergeOp;
    std::function<void()> m_clearPickOp;
    std::function<void()> m_deleteOp;
    std::shared_ptr<Qe::Texture> m_paintIcon;
    std::shared_ptr<Qe::Texture> m_newIcon;
    std::shared_ptr<Qe::Texture> m_lockIcon;
    std::shared_ptr<Qe::Texture> m_unlockIcon;
    std::shared_ptr<Qe::Texture> m_trashIcon;
    std::shared_ptr<Qe::Texture> m_colorPickerIcon;
    std::shared_ptr<Qe::Texture> m_mergeIcon;
    std::shared_ptr<Qe::Texture> m_closeIcon;
};
