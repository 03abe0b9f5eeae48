#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolMenuHandler.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class DenseVoxelRenderer;
class GuiElement;
class OctreeDriver;
class Raster;
class ROIManager;
class RoiToolLogic;
class RoiToolServices;
class VoxelProject;

// The region-of-interest tool's panel ("RoiToolMenu.xml") with four tabs: General (the
// stored regions, lock, save, delete, the fixed mask resolution and dilation), Masks (brush
// options, stepping through the masks, rename, reset, hide and trim the current mask),
// Meshes (surfaces by marching cubes and supervoxels of the region) and Proof (the
// proofreading session log). Actions go to the open tab only; an argument that is not a
// whole number in range is ignored with a warning. The handler keeps no region or mask data:
// everything is the current project's. The two hands' panels keep each other current
// through the region manager's menus-dirty pair.
class VE_API RoiToolMenuHandler : public ToolMenuHandler
{
public:
    enum Tab
    {
        kGeneral = 0,
        kMasks = 1,
        kMeshes = 2,
        kProof = 3
    };
    // Points between the rows of the region list.
    static constexpr float kRowPitch = 90.0f;

    explicit RoiToolMenuHandler(Tool* tool);
    ~RoiToolMenuHandler() override;

    void OnEvent(const Qe::BasicEvents::GUIAction& action) override;
    GuiElement* LoadMenu() override;
    void Update(float seconds) override;
    void ReloadProjectDependentMenu() override;
    bool HandlesWristMenuActions() override { return true; }
    bool HandlesCodeActions() override { return true; }

    void RebuildMenu();
    void ResetTabs();
    void MarkOtherMenuDirty();
    void SetLoggingButtons(bool active);
    int GetCurrentTab() const { return m_currentTab; }
    // Whether a supervoxel run is under way (one at a time).
    bool IsSupervoxelRunning() const { return m_supervoxelRun != nullptr; }

    // The prompt answers.
    void DeleteSelectedRoi();
    void DeleteMask(uint16_t id);
    void TrimCurrentMask();
    void ResetMaskName(uint16_t id);
    void RenameMask(VoxelProject* project, uint16_t id);
    void CreateSurfaces();
    void CreateSupervoxels();

    // The proofreading log's mask file: the project's own mask file when it exists.
    static std::string MaskFilePath(VoxelProject& project);

private:
    struct SupervoxelRun;

    RoiToolServices* Services() const;
    VoxelProject* CurrentProject() const;
    std::shared_ptr<DenseVoxelRenderer> Renderer() const;
    RoiToolLogic* Logic() const;
    template <typename T> T* Element(const char* name) const
    {
        return m_menuRoot ? dynamic_cast<T*>(FindInMenu(name)) : nullptr;
    }
    GuiElement* FindInMenu(const char* name) const;
    void SelectTab(int tab);
    void ColorElement(GuiElement* element, const char* colorName);
    void Message(const std::string& text, int milliseconds);
    // A confirmation: "Cancel" does nothing, the action label runs the answer.
    void Confirm(const std::string& label, const std::string& title, const std::string& action,
                 std::function<void()> answer);
    void ShowMaskOctree(bool checked);
    void SaveMaskBlocks(OctreeDriver& octree, ROIManager& roi);
    void RefreshDataSourceTwo(VoxelProject& project);
    // A mask that was never applied to a voxel.
    bool IsFreshMask(ROIManager& roi);
    void MaskEnding();

    // The tabs' actions; true for a changing action (the other hand's panel follows).
    bool OnGeneralAction(const Qe::BasicEvents::GUIAction& action);
    bool OnMasksAction(const Qe::BasicEvents::GUIAction& action);
    bool OnMeshesAction(const Qe::BasicEvents::GUIAction& action);
    void OnProofAction(const Qe::BasicEvents::GUIAction& action);
    void RebuildGeneral();
    void RebuildMasks();
    void RebuildMeshes();
    void UpdateMasks();
    void UpdateProof();
    void UpdateSegmentCount();
    void ApplySupervoxels(const std::shared_ptr<SupervoxelRun>& run);
    void FinishSupervoxels();

    GuiElement* m_roiItemTemplate = nullptr;
    bool m_isDirty = false;
    bool m_noProjectShown = false;
    bool m_segmentCountShown = false;
    int m_currentTab = kGeneral;
    std::shared_ptr<SupervoxelRun> m_supervoxelRun;
};
