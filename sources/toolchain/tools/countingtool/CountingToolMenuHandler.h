#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolMenuHandler.h"

#include <optional>
#include <string>

class CountingPointManager;
class VoxelProject;

// The counting tool's menu on the tablet ("CountingToolMenu.xml"), in three tabs: manual
// counting (the colour the hand counts in, a radio of the palette which shows the colour the
// eraser returns to while the grip holds it, the three switches of what the volume shows of
// the points and a mask of the points in a region of interest made for them), automatic counting
// (channel, resolution, kernel, the run and deleting every point behind a prompt) and proofreading
// (regions, stride and the session). Both hands' menus stay in step through the manager's
// menus-dirty pair: an action on one hand marks the other, whose next Update refreshes its
// controls. Argument texts are read checked: a malformed or out-of-range one is ignored with a
// warning.
class VE_API CountingToolMenuHandler : public ToolMenuHandler
{
public:
    explicit CountingToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

    void OnEvent(const Qe::BasicEvents::GUIAction& action) override;
    GuiElement* LoadMenu() override;
    void Update(float seconds) override;

    // The largest automatic-counting kernel, in voxels.
    static constexpr int kMaxKernel = 60;

    // The whole text as a decimal integer in [low, high]; nothing otherwise.
    static std::optional<int> ParseIndex(const std::string& text, int low, int high);
    // The stored kernel (physical units) in voxels of the given length, 1 to 60; 60 for a
    // value that is not a number.
    static int KernelInVoxels(float kernel, float voxelLength);
    int GetCurrentTab() const { return m_currentTab; }

private:
    CountingPointManager* Manager() const;
    VoxelProject* Project() const;
    // The length of the (x, y) part of the current project's voxel size; 1 without one.
    float VoxelLength() const;
    void RefreshProofreadButtons(GuiElement* root);
    void AskToDeleteAll();
    // A region of interest for the counted points (the shown box, or the project's), locked,
    // and a mask of the points inside it.
    void CreateRoiWithPoints(VoxelProject& project);
    // The controls from the scene and the manager.
    void ShowCurrentTab();
    void ShowCurrentTab(GuiElement* root);
    // The menus-dirty pair with only the other hand's flag set.
    std::pair<bool, bool> OtherHand() const;

    // 0 manual, 1 automated, 2 proofreading.
    int m_currentTab = 0;
};
